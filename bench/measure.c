/* Runs programs for the benchmark and measures them, so that the start-up of
 * bench.py stays out of the figures.
 *
 *   measure time ROUNDS DIR PROGRAM [ARG ...] [-- DIR PROGRAM [ARG ...]] ...
 *       runs every PROGRAM in its DIR once per round, in turn (every other
 *       round in the reverse order), and prints a
 *       line per run: "index wall_ns cpu_ns status", wall from just before
 *       the spawn to the reaping, CPU the user and system time of the child
 *   measure hwm DIR PROGRAM [ARG ...]
 *       runs PROGRAM once under ptrace and prints "VmHWM_kB status": its peak
 *       resident memory as the kernel holds it when the process exits. The
 *       program runs without address randomisation: the file pages the
 *       kernel maps in around each page touched follow where the program
 *       lies, so a static-pie program's figure would move by tens of KB from
 *       run to run; at one place it is the same in every run
 *   measure maps DIR PROGRAM [ARG ...]
 *       the same, then a line "Rss_kB perms what" for every mapping resident
 *       at the exit (what: the file mapped, [heap], [stack], or - for none)
 *
 * Every child runs in a session of its own (no controlling terminal, so its
 * screen clear reaches no one) with standard input, output and error on
 * /dev/null, and is killed when it runs for more than LIMIT seconds, which
 * fails the measurement. PROGRAM is an absolute path. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { LIMIT = 120 };
extern char **environ;
static volatile pid_t child;

static void on_alarm(int sig) {
  (void)sig;
  if (child > 0) kill(child, SIGKILL);
}

static void die(const char *what) {
  perror(what);
  exit(1);
}

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

/* One wait for the child, the limit armed; an alarm interrupts it. */
static pid_t wait_child(int *status, struct rusage *usage) {
  alarm(LIMIT);
  pid_t r;
  while ((r = wait4(child, status, __WALL, usage)) < 0 && errno == EINTR) {
  }
  alarm(0);
  if (r != child) die("measure: wait4");
  return r;
}

/* A command of the time list: its directory and its argument vector. */
struct command {
  const char *dir;
  char **argv;
};

static void timed(int rounds, int n, const struct command *commands) {
  posix_spawn_file_actions_t *actions = calloc(n, sizeof *actions);
  posix_spawnattr_t attr;
  if (!actions || posix_spawnattr_init(&attr) ||
      posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID))
    die("measure: spawn attributes");
  for (int i = 0; i < n; ++i) {
    posix_spawn_file_actions_t *a = &actions[i];
    if (posix_spawn_file_actions_init(a) ||
        posix_spawn_file_actions_addchdir_np(a, commands[i].dir) ||
        posix_spawn_file_actions_addopen(a, 0, "/dev/null", O_RDONLY, 0) ||
        posix_spawn_file_actions_addopen(a, 1, "/dev/null", O_WRONLY, 0) ||
        posix_spawn_file_actions_adddup2(a, 1, 2))
      die("measure: spawn actions");
  }
  for (int round = 0; round < rounds; ++round) {
    for (int k = 0; k < n; ++k) {
      /* every other round in the reverse order: no command always runs
       * right after the same one */
      const int i = round % 2 ? n - 1 - k : k;
      char **argv = commands[i].argv;
      int status;
      struct rusage usage;
      pid_t pid;
      const long long start = now_ns();
      if ((errno = posix_spawn(&pid, argv[0], &actions[i], &attr, argv, environ)) != 0)
        die(argv[0]);
      child = pid;
      wait_child(&status, &usage);
      const long long wall = now_ns() - start;
      const long long cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000000LL +
                            (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1000LL;
      printf("%d %lld %lld %d\n", i, wall, cpu, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
  }
}

/* VmHWM of a stopped child, in kB. */
static long vm_hwm(pid_t pid) {
  char name[64], row[256];
  long kb = -1;
  snprintf(name, sizeof name, "/proc/%d/status", (int)pid);
  FILE *f = fopen(name, "r");
  if (!f) die(name);
  while (fgets(row, sizeof row, f))
    if (sscanf(row, "VmHWM: %ld kB", &kb) == 1) break;
  fclose(f);
  return kb;
}

/* The resident memory of each mapping of a stopped child. */
static void print_maps(pid_t pid) {
  char name[64], row[4096], what[4200] = "- -";
  snprintf(name, sizeof name, "/proc/%d/smaps", (int)pid);
  FILE *f = fopen(name, "r");
  if (!f) die(name);
  long kb;
  while (fgets(row, sizeof row, f)) {
    unsigned long from, to;
    char perms[8];
    int at = 0;
    if (sscanf(row, "%lx-%lx %7s %*s %*s %*s %n", &from, &to, perms, &at) == 3 && at > 0) {
      row[strcspn(row, "\n")] = 0;
      snprintf(what, sizeof what, "%s %s", perms, row[at] ? row + at : "-");
    } else if (sscanf(row, "Rss: %ld kB", &kb) == 1 && kb > 0) {
      printf("%ld %s\n", kb, what);
    }
  }
  fclose(f);
}

static void peak(const char *dir, char **argv, int maps) {
  const pid_t pid = fork();
  if (pid < 0) die("measure: fork");
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || chdir(dir) != 0 || setsid() < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 ||
        dup2(null, 2) < 0 || ptrace(PTRACE_TRACEME, 0, NULL, NULL) != 0)
      _exit(126);
    const int persona = personality(0xffffffff);
    if (persona < 0 || personality((unsigned long)persona | ADDR_NO_RANDOMIZE) < 0) _exit(126);
    execv(argv[0], argv);
    _exit(127);
  }
  child = pid;
  int status;
  struct rusage usage;
  long kb = -1;
  wait_child(&status, &usage); /* the stop at the exec */
  if (!WIFSTOPPED(status)) die("measure: the child did not start");
  if (ptrace(PTRACE_SETOPTIONS, pid, NULL, (void *)(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL)) != 0)
    die("measure: ptrace");
  int deliver = 0;
  for (;;) {
    if (ptrace(PTRACE_CONT, pid, NULL, (void *)(long)deliver) != 0) die("measure: ptrace");
    wait_child(&status, &usage);
    if (!WIFSTOPPED(status)) break;
    deliver = 0;
    if (status >> 8 == (SIGTRAP | PTRACE_EVENT_EXIT << 8)) {
      kb = vm_hwm(pid); /* the memory is still mapped at this stop */
      if (maps) {
        printf("%ld - VmHWM\n", kb);
        print_maps(pid);
      }
    } else {
      deliver = WSTOPSIG(status); /* a signal of its own: hand it on */
    }
  }
  if (!maps) printf("%ld %d\n", kb, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

int main(int argc, char **argv) {
  struct sigaction act;
  memset(&act, 0, sizeof act);
  act.sa_handler = on_alarm; /* no SA_RESTART: the alarm ends the wait */
  sigaction(SIGALRM, &act, NULL);
  if (argc >= 5 && strcmp(argv[1], "time") == 0) {
    /* The commands, split at each "--" in place: argv ends with NULL. */
    struct command *commands = calloc(argc, sizeof *commands);
    int n = 0;
    if (!commands) die("measure: commands");
    for (int i = 3; i < argc; ++i) {
      if (i + 1 >= argc || strcmp(argv[i], "--") == 0 || strcmp(argv[i + 1], "--") == 0)
        return fprintf(stderr, "measure time: each command is DIR PROGRAM [ARG ...]\n"), 2;
      commands[n].dir = argv[i];
      commands[n++].argv = &argv[i + 1];
      while (i < argc && strcmp(argv[i], "--") != 0) ++i;
      if (i < argc) argv[i] = NULL;
    }
    timed(atoi(argv[2]), n, commands);
  } else if (argc >= 4 && (strcmp(argv[1], "hwm") == 0 || strcmp(argv[1], "maps") == 0)) {
    peak(argv[2], &argv[3], argv[1][0] == 'm');
  } else {
    fprintf(stderr,
            "usage: measure time ROUNDS DIR PROGRAM [ARG ...] [-- DIR PROGRAM [ARG ...]] ...\n"
            "       measure hwm|maps DIR PROGRAM [ARG ...]\n");
    return 2;
  }
  return fflush(stdout) == 0 ? 0 : 1;
}
