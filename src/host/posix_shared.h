// What the parts of the real host share: whether an interrupt request is
// pending, the last termination request, the console's alarm after an
// interrupt signal, and whether the process owns its terminal. For
// src/host/posix_*.cc only.
#ifndef MIRZEL_HOST_POSIX_SHARED_H_
#define MIRZEL_HOST_POSIX_SHARED_H_

#include <atomic>

namespace mirzel::posix {

// The signal that asked for an interrupt first, 0 when none waits; set by
// the handler, taken by PosixHost::take_interrupt().
extern std::atomic<int> pending_signal;

// True while a signal's interrupt request waits to be taken. Inline: it is
// the whole cost of the check before every step.
inline bool interrupt_pending() { return pending_signal.load(std::memory_order_relaxed) != 0; }

// The last SIGTERM or SIGHUP not yet acted on (0 when none): it ends a key
// prompt.
int stop_signal();

// The console's part of an interrupt signal, called by its handler (safe in
// a signal handler): until console writes are bounded, it arms the alarm
// that cuts short a console write that was about to begin when the signal
// came, which the signal itself no longer reaches.
void alarm_after_interrupt_signal() noexcept;

// Whether this process is in the foreground of the terminal on `fd`. A
// background job that flushes, reconfigures or reads its terminal is
// stopped by the kernel (SIGTTOU, SIGTTIN) and would never end.
bool in_foreground(int fd);

}  // namespace mirzel::posix

#endif  // MIRZEL_HOST_POSIX_SHARED_H_
