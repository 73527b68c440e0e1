// Preloaded into mirzel by a test (LD_PRELOAD): a pause where the program
// cannot see one, inside its write(2) and writev(2) on standard output,
// after its last look at the interrupt flag and before the system call, as
// on a machine that takes the processor away from it just there.
//
//   MIRZEL_STALL_GATE=PATH  the first such write that would wait (standard
//                           output has no room) first opens the FIFO PATH
//                           for reading and reads it until a byte or its
//                           end comes: the test signals the program while
//                           it waits there
//   MIRZEL_STALL_US=N       each such write first pauses 0 to N
//   MIRZEL_STALL_SEED=S     microseconds, drawn from a generator seeded by S
//
// A signal that comes during a pause is handled and the pause goes on, so
// the write begins after it. The writes themselves go straight to the
// kernel.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

namespace {

bool g_gate_passed = false;
bool g_read_settings = false;
unsigned long g_pause_us = 0;
unsigned long long g_random = 0;

void read_settings() {
  if (g_read_settings) return;
  g_read_settings = true;
  if (const char* us = getenv("MIRZEL_STALL_US")) g_pause_us = strtoul(us, nullptr, 10);
  if (const char* seed = getenv("MIRZEL_STALL_SEED")) g_random = strtoull(seed, nullptr, 10);
}

// One step of a 64-bit linear congruential generator; its high bits.
unsigned long next_random() {
  g_random = g_random * 6364136223846793005ULL + 1442695040888963407ULL;
  return static_cast<unsigned long>(g_random >> 33);
}

void pause_us(unsigned long us) {
  struct timespec left {
    static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000
  };
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void pass_gate() {
  if (g_gate_passed) return;
  const char* path = getenv("MIRZEL_STALL_GATE");
  if (path == nullptr) {
    g_gate_passed = true;
    return;
  }
  struct pollfd out {
    STDOUT_FILENO, POLLOUT, 0
  };
  if (poll(&out, 1, 0) == 1 && (out.revents & POLLOUT)) return;
  g_gate_passed = true;
  int fd;
  do {
    fd = open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  char byte;
  while (read(fd, &byte, 1) < 0 && errno == EINTR) {
  }
  close(fd);
}

// Before a write to `fd`: the pauses asked for, when it is standard output.
void stall(int fd) {
  if (fd != STDOUT_FILENO) return;
  const int saved = errno;
  read_settings();
  if (g_pause_us > 0) pause_us(next_random() % (g_pause_us + 1));
  pass_gate();
  errno = saved;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t n) {
  stall(fd);
  return syscall(SYS_write, fd, data, n);
}

extern "C" ssize_t writev(int fd, const struct iovec* parts, int count) {
  stall(fd);
  return syscall(SYS_writev, fd, parts, count);
}
