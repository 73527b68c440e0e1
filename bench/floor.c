/* The floor of the benchmark: the least program that does mirzel's file work
 * for styles I and A and writes the same bytes. It reads MIRZEL.CFG and the
 * logs in the same 512-byte blocks by the same line rules, writes each
 * bulletin through a 4,096-byte buffer and each console line in one write,
 * and stops on a missing log with the same report. It has no signal watch,
 * no terminal, no name rules and no heap: what it costs is the work itself.
 * Built static; anything it does not cover ends it with status 2.
 *
 * Built with -DDESIGN it is the design floor: the same work plus, in the
 * plainest C, what the design asks of a run on Linux beyond its bytes: the
 * system calls of host.md (descriptors 0 to 2 looked at, the signal watch
 * set up and given back, a stat before each open for reading, the terminal
 * tests, the screen clear through /dev/tty, each input looked at again
 * as opened, a bulletin opened without truncation, compared with the
 * inputs and then cut, a failure's report written under an alarm that
 * bounds its wait on the console), the memory held
 * back for a report of its lack, and the run's account (each line of
 * MIRZEL.CFG, each bulletin path, each echoed line and time text kept on
 * the heap until the end). mirzel is held to this one. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#ifdef DESIGN
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#endif

enum { BLOCK = 512, OUT = 4096, MAX_TEXT = 32767, TEXTS = 5 + 3 * 11 };
#define P(s) put(s, sizeof s - 1)

struct text {
  const char *p;
  int n;
};
static char arena[TEXTS * MAX_TEXT], path[MAX_TEXT + 1], when[24];
#ifdef DESIGN
static char *line; /* on the heap, as a program holds a text it cannot size ahead */
#else
static char line[MAX_TEXT + 2];
#endif
static int used, len, nets, when_n;
static struct text top, bottom, style, bulletin[2], name[11], log_path[11], kind[11];
static struct {
  int fd, count, pos, left;
  unsigned char buf[BLOCK];
} in;
static struct {
  int fd, n;
  char buf[OUT];
} out = {-1, 0, {0}};
static char sp[80], lo[46], hi[46];

static void die(const char *what) {
  (void)!write(2, what, strlen(what));
  exit(2);
}
#ifdef DESIGN
static const int saved[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};
static struct sigaction before[5];
static int changed[5], tty_known;
static void on_signal(int sig) { (void)sig; }
static void arm(void) { /* descriptors 0 to 2, then the watch and the ignored two */
  struct pollfd fds[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  sigset_t watched, mask;
  (void)poll(fds, 3, 0);
  sigemptyset(&watched), sigaddset(&watched, SIGINT), sigaddset(&watched, SIGTERM);
  sigaddset(&watched, SIGHUP), sigprocmask(SIG_BLOCK, &watched, &mask);
  for (int i = 0; i < 5; ++i) {
    struct sigaction act;
    memset(&act, 0, sizeof act), sigemptyset(&act.sa_mask);
    act.sa_handler = i < 3 ? on_signal : SIG_IGN;
    if (sigaction(saved[i], &act, &before[i]) != 0) continue;
    if (before[i].sa_handler == SIG_IGN) {
      if (i < 3) sigaction(saved[i], &before[i], 0);
      continue;
    }
    changed[i] = 1;
  }
  sigprocmask(SIG_SETMASK, &mask, 0);
}
static void clear_screen(void) {
  if (isatty(1)) return (void)!write(1, "\x1b[H\x1b[2J", 7);
  const int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return;
  if (tcgetpgrp(tty) == getpgrp()) (void)!write(tty, "\x1b[H\x1b[2J", 7);
  close(tty);
}
/* A failing run's report may wait on its console for a second at most: an
 * alarm cuts a write that waits short. */
static struct sigaction alarm_before;
static int alarm_caught;
static void bounded_write(const char *s, size_t n) {
  const struct itimerval deadline = {{0, 0}, {1, 0}}, off = {{0, 0}, {0, 0}};
  if (!alarm_caught) {
    struct sigaction act;
    memset(&act, 0, sizeof act), sigemptyset(&act.sa_mask), act.sa_handler = on_signal;
    alarm_caught = sigaction(SIGALRM, &act, &alarm_before) == 0;
  }
  setitimer(ITIMER_REAL, &deadline, 0);
  (void)!write(1, s, n);
  setitimer(ITIMER_REAL, &off, 0);
}
static void restore(void) {
  sigset_t watched;
  sigemptyset(&watched), sigaddset(&watched, SIGINT), sigaddset(&watched, SIGTERM);
  sigaddset(&watched, SIGHUP), sigprocmask(SIG_BLOCK, &watched, 0);
  for (int i = 0; i < 5; ++i)
    if (changed[i]) sigaction(saved[i], &before[i], 0);
  if (alarm_caught) sigaction(SIGALRM, &alarm_before, 0);
}
/* each line of MIRZEL.CFG as read, each pass's bulletin path, each echoed
 * line and time text */
static char *account[9 + 5 * 11 + 2 + 2 * 2 * 11];
static int accounted;
static void keep(const char *p, int n) { /* the run's account of what it read */
  char *copy = malloc((size_t)n + 1);
  if (!copy) die("floor: no memory for the account\n");
  memcpy(copy, p, n), copy[n] = 0, account[accounted++] = copy;
  /* Nothing in this program reads the account again, so without this the
   * compiler drops the copy and keeps only the malloc. The empty asm may
   * read any memory, the copy included: the bytes must be there. */
  __asm__ volatile("" : : "r"(copy) : "memory");
}
#endif
static void flush(void) {
  if (out.n > 0 && write(out.fd, out.buf, out.n) != out.n) die("floor: a short write\n");
  out.n = 0;
}
static void put(const char *s, int n) { /* whole buffers go out as they fill */
  while (n > 0) {
    int k = OUT - out.n < n ? OUT - out.n : n;
    memcpy(out.buf + out.n, s, k), out.n += k, s += k, n -= k;
    if (out.n == OUT) flush();
  }
}
static void put_line(const char *s, int n) { put(s, n), put("\r\n", 2); }
static void centred(const char *s, int n) {
  if (n / 2 > 38) die("floor: a text too long to centre\n");
  put(sp, 38 - n / 2), put_line(s, n);
}
static const char *native(struct text t) { /* a backslash is a slash here */
  for (int i = 0; i < t.n; ++i) path[i] = t.p[i] == '\\' ? '/' : t.p[i];
  return path[t.n] = 0, path;
}
static int open_for_reading(const char *name) {
#ifdef DESIGN
  struct stat st;
  if (stat(name, &st) != 0) { /* a missing file or a missing directory? */
    const int error = errno;
    char parent[sizeof path];
    const char *slash = strrchr(name, '/');
    if (error == ENOENT) {
      if (!slash) strcpy(parent, ".");
      else memcpy(parent, name, slash - name), parent[slash - name] = 0;
      (void)stat(parent, &st);
    }
    return errno = error, -1;
  }
  /* opened without waiting, then looked at as opened: a name swapped to a
   * device after the stat is refused */
  const int fd = open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0 && (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))))
    die("floor: an input that is no file\n");
  return fd;
#else
  return open(name, O_RDONLY);
#endif
}
static void open_input(struct text t) {
  if ((in.fd = open_for_reading(native(t))) < 0) {
    /* mirzel's report for the open of a log (its step 0320:0002) */
    static const char report[] =
        "\r\nFile not found in line No line number in module MIRZEL  "
        " at address 0320:0002\r\n";
    if (errno != ENOENT || out.fd < 0) die("floor: an input that cannot be opened\n");
#ifdef DESIGN
    bounded_write(report, sizeof report - 1);
#else
    (void)!write(1, report, sizeof report - 1);
#endif
    flush(), close(out.fd);
#ifdef DESIGN
    (void)isatty(0), restore();
#endif
    exit(1);
  }
  in.count = in.pos = 0, in.left = 1;
}
static inline int take(void) { /* a byte, or -1 at the end of the data */
  if (!in.left) return -1;
  if (in.pos == in.count) {
    ssize_t r = read(in.fd, in.buf, BLOCK);
    if (r < 0) die("floor: a read failed\n");
    if (r == 0) return in.left = 0, -1;
    in.count = (int)r, in.pos = 0;
  }
  if (in.buf[in.pos] == 0x1A) return in.left = 0, -1;
  return in.buf[in.pos++];
}
static void read_line(void) { /* into line and len: CR or CR LF ends it, NUL is dropped */
  int b = take(), after_lf = 0;
  if (b < 0) die("floor: input past end of file\n");
  for (len = 0; b >= 0; b = take()) {
    if (b == 0) {
      after_lf = 0;
    } else if (b == '\r' && !after_lf) {
      if ((b = take()) >= 0 && b != '\n') in.pos--;
      return;
    } else {
      if (len == MAX_TEXT) die("floor: out of string space\n");
      line[len++] = (char)b, after_lf = b == '\n';
    }
  }
}
static struct text next(int kept) { /* the next line, kept in the arena when asked */
  struct text t = {arena + used, 0};
  read_line();
#ifdef DESIGN
  keep(line, len);
#endif
  if (kept) memcpy(arena + used, line, len), used += len, t.n = len;
  return t;
}
static int is(struct text t, char c) { return t.n == 1 && (t.p[0] & ~0x20) == c; }
static void get_time(int i) {
  open_input(log_path[i]);
  do read_line();
  while (len == 0);
  line[len] = '\r', line[len + 1] = '\n';
#ifdef DESIGN
  if (!tty_known) tty_known = 1, (void)isatty(1);
#endif
  (void)!write(1, line, len + 2);
  int from = len, n = 0;
  if (is(kind[i], 'P')) from = len < 24 ? 0 : len - 24, n = len - from;
  if (is(kind[i], 'R')) from = len < 17 ? 0 : len - 17, n = len - from < 16 ? len - from : 16;
  memcpy(when, line + from, n), when_n = n;
#ifdef DESIGN
  keep(line, len), keep(when, n);
#endif
  close(in.fd);
}
static void open_bulletin(const char *name) {
#ifdef DESIGN
  const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
  struct stat opened, input;
  if ((out.fd = open(name, flags | O_CREAT | O_EXCL, 0666)) >= 0) return;
  if (errno != EEXIST || (out.fd = open(name, flags)) < 0) die("floor: no bulletin\n");
  /* opened as it is; compared with every input as it stands now; then cut */
  if (fstat(out.fd, &opened) != 0) die("floor: no look at the bulletin\n");
  if (stat("MIRZEL.CFG", &input) == 0 && input.st_ino == opened.st_ino) die("floor: an input\n");
  for (int i = 0; i < nets; ++i)
    if (stat(native(log_path[i]), &input) == 0 && input.st_ino == opened.st_ino)
      die("floor: an input\n");
  if (S_ISREG(opened.st_mode) && ftruncate(out.fd, 0) != 0) die("floor: no cut\n");
#else
  if ((out.fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666)) < 0) die("floor: no bulletin\n");
#endif
}
static void pass(int ansi) {
  char file[sizeof path];
  strcpy(file, native(bulletin[ansi])); /* the compare uses path too */
#ifdef DESIGN
  keep(bulletin[ansi].p, bulletin[ansi].n);
#endif
  open_bulletin(file);
  put_line(top.p, top.n);
  if (ansi) {
    P("\x1b[40m\x1b[39m\x1b[16C\x1b[0;1m"), put(lo, 46), P("\n\r\x1b[16C\x1b[47m"), put(sp, 13);
    P("\x1b[34mNetwork  Statistics"), put(sp, 14), P("\x1b[40m\n\r\x1b[47m\x1b[16C\x1b[0;36m");
    put(hi, 46), P("\x1b[40m\r\n");
  } else {
    put(sp, 16), put(lo, 46), P("\n\r"), put(sp, 29), P("Network Statistics"), put(sp, 15);
    P("\n\r"), put(sp, 16), put(hi, 46), P("\r\n");
  }
  put(sp, 16), P("Most Recent Mail Run,\r\n");
  for (int i = 0; i < nets; ++i) {
    P(" \r\n"), centred(name[i].p, name[i].n);
    get_time(i);
    centred(when, when_n);
  }
  if (ansi) {
    P("\x1b[16C\x1b[1;37m"), put(lo, 46), P("\x1b[40m\n\r\x1b[16C\x1b[47m\x1b[34m"), put(sp, 42);
    P("qvx \x1b[40m\n\r\x1b[47m\x1b[16C\x1b[0;36m"), put(hi, 46), P("\x1b[40m\x1b[0m\n\r\r\n");
  } else {
    put(sp, 16), put(lo, 46), P("\n\r"), put(sp, 58), P("qvx \n\r"), put(sp, 16), put(hi, 46);
    P("\n\r\r\n");
  }
  put_line(bottom.p, bottom.n);
  flush(), close(out.fd), out.fd = -1;
}
int main(void) {
  static const char *const banner[] = {"\r\n", "\r\n", "Mirzel NetStats 1.0\r\n",
                                       "Written for bulletin-board sysops 1992\r\n", "\r\n"};
#ifdef DESIGN
  arm();
  /* memory held back so that a run out of memory can still report it */
  if (!malloc(16 * 1024) || !(line = malloc(MAX_TEXT + 2))) die("floor: no memory\n");
  clear_screen();
#endif
  for (int i = 0; i < 5; ++i) (void)!write(1, banner[i], strlen(banner[i]));
  memset(sp, ' ', sizeof sp), memset(lo, 0xDC, sizeof lo), memset(hi, 0xDF, sizeof hi);
  open_input((struct text){"MIRZEL.CFG", 10});
  struct text *const header[9] = {0, 0, 0, &top, &bottom, &style, &bulletin[0], &bulletin[1], 0};
  for (int i = 0; i < 9; ++i) {
    struct text t = next(header[i] != 0);
    if (header[i]) *header[i] = t;
  }
  for (; take() >= 0; ++nets) {
    in.pos--; /* the byte looked at stays for the record */
    if (nets == 11) die("floor: a twelfth record\n");
    name[nets] = next(1), log_path[nets] = next(1), kind[nets] = next(1), next(0), next(0);
  }
  close(in.fd);
  if (!is(style, 'I') && !is(style, 'A')) die("floor: a style it does not cover\n");
  pass(0);
  if (is(style, 'A')) pass(1);
#ifdef DESIGN
  restore();
#endif
  return 0;
}
