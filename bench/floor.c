/* The floor of the benchmark: the least program that does mirzel's file work
 * for styles I and A and writes the same bytes. It reads MIRZEL.CFG and the
 * logs in the same 512-byte blocks by the same line rules, writes each
 * bulletin through a 4,096-byte buffer and each console line in one write,
 * and stops on a missing log with the same report. It has no signal watch,
 * no terminal, no name rules and no heap: what it costs is the work itself.
 * Built static; anything it does not cover ends it with status 2. */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { BLOCK = 512, OUT = 4096, MAX_TEXT = 32767, TEXTS = 5 + 3 * 11 };
#define P(s) put(s, sizeof s - 1)

struct text {
  const char *p;
  int n;
};
static char arena[TEXTS * MAX_TEXT], line[MAX_TEXT + 2], path[MAX_TEXT + 1], when[24];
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
static void open_input(struct text t) {
  if ((in.fd = open(native(t), O_RDONLY)) < 0) {
    /* mirzel's report for the open of a log (its step 0320:0002) */
    static const char report[] =
        "\r\nFile not found in line No line number in module MIRZEL  "
        " at address 0320:0002\r\n";
    if (errno != ENOENT || out.fd < 0) die("floor: an input that cannot be opened\n");
    (void)!write(1, report, sizeof report - 1);
    flush(), close(out.fd), exit(1);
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
static struct text next(int keep) { /* the next line, kept in the arena when asked */
  struct text t = {arena + used, 0};
  read_line();
  if (keep) memcpy(arena + used, line, len), used += len, t.n = len;
  return t;
}
static int is(struct text t, char c) { return t.n == 1 && (t.p[0] & ~0x20) == c; }
static void get_time(int i) {
  open_input(log_path[i]);
  do read_line();
  while (len == 0);
  line[len] = '\r', line[len + 1] = '\n';
  (void)!write(1, line, len + 2);
  int from = len, n = 0;
  if (is(kind[i], 'P')) from = len < 24 ? 0 : len - 24, n = len - from;
  if (is(kind[i], 'R')) from = len < 17 ? 0 : len - 17, n = len - from < 16 ? len - from : 16;
  memcpy(when, line + from, n), when_n = n;
  close(in.fd);
}
static void pass(int ansi) {
  if ((out.fd = open(native(bulletin[ansi]), O_WRONLY | O_CREAT | O_TRUNC, 0666)) < 0)
    die("floor: no bulletin\n");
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
  return 0;
}
