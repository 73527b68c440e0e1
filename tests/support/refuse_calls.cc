// Runs a program where the system lacks what a new file without a name
// needs, or where the disk refuses to write a file out, as a test asks:
//
//   refuse_calls [--no-proc] [--no-tmpfile] [--no-fd-link] [--no-fsync] -- PROGRAM [ARG...]
//
//   --no-proc     /proc unmounted, in a mount namespace of its own (root only)
//   --no-tmpfile  openat(2) refuses O_TMPFILE with EOPNOTSUPP, as a file
//                 system without unnamed files does
//   --no-fd-link  linkat(2) refuses AT_EMPTY_PATH with ENOENT, as it does to
//                 a process without the privilege
//   --no-fsync    fsync(2) fails with EIO, as on a disk that lost the write
//
// The refusals are a seccomp filter, which the program and its children
// inherit and cannot lift. Exits 77 when this system cannot arrange them.
#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr int kCannotArrange = 77;

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kArch = 0;
#endif

int cannot(const char* what) {
  fprintf(stderr, "refuse_calls: %s: %s\n", what, strerror(errno));
  return kCannotArrange;
}

// The filter's words for: system call `nr` fails with `error` when
// argument `arg` has every bit of `bits` (all calls of it when `bits` is 0).
void refuse(std::vector<sock_filter>& f, int nr, int arg, unsigned bits, int error) {
  const unsigned ret = SECCOMP_RET_ERRNO | static_cast<unsigned>(error);
  f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  if (bits == 0) {
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 1));
    f.push_back(BPF_STMT(BPF_RET | BPF_K, ret));
    return;
  }
  f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 4));
  // The low half of the argument (both machines are little-endian).
  const unsigned at = static_cast<unsigned>(offsetof(seccomp_data, args) + 8 * arg);
  f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, at));
  f.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, bits));
  f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, bits, 0, 1));
  f.push_back(BPF_STMT(BPF_RET | BPF_K, ret));
}

}  // namespace

int main(int argc, char** argv) {
  bool no_proc = false;
  std::vector<sock_filter> f;
  int i = 1;
  for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
    const char* const a = argv[i];
    if (strcmp(a, "--no-proc") == 0) {
      no_proc = true;
    } else if (strcmp(a, "--no-tmpfile") == 0) {
      // O_TMPFILE is __O_TMPFILE with O_DIRECTORY: its own bit tells it.
      refuse(f, SYS_openat, 2, __O_TMPFILE, EOPNOTSUPP);
    } else if (strcmp(a, "--no-fd-link") == 0) {
      refuse(f, SYS_linkat, 4, AT_EMPTY_PATH, ENOENT);
    } else if (strcmp(a, "--no-fsync") == 0) {
      refuse(f, SYS_fsync, 0, 0, EIO);
      refuse(f, SYS_fdatasync, 0, 0, EIO);
    } else {
      fprintf(stderr, "refuse_calls: unknown option %s\n", a);
      return 2;
    }
  }
  if (i + 1 >= argc) {
    fprintf(stderr, "refuse_calls: no program given\n");
    return 2;
  }
  if (no_proc) {
    if (unshare(CLONE_NEWNS) != 0) return cannot("unshare");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return cannot("mount");
    if (umount2("/proc", MNT_DETACH) != 0) return cannot("umount /proc");
  }
  if (!f.empty()) {
    if (kArch == 0) {
      errno = ENOSYS;
      return cannot("seccomp on this architecture");
    }
    std::vector<sock_filter> all = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    all.insert(all.end(), f.begin(), f.end());
    all.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(all.size()), all.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return cannot("no new privileges");
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) return cannot("seccomp");
  }
  execvp(argv[i + 1], argv + i + 1);
  fprintf(stderr, "refuse_calls: %s: %s\n", argv[i + 1], strerror(errno));
  return 127;
}
