#!/usr/bin/env python3
"""The mirzel benchmark: mirzel against the floor, a small static C program
(bench/floor.c) that does the same file work and writes the same bytes, and
against the design floor, the same program built with -DDESIGN, which also
makes the system calls the design asks for and keeps the run's account.

For every case each program runs in a directory of its own built alike;
their bulletins, console bytes and exit statuses must agree before anything
is timed. Then, per case and program: median wall and CPU time of many runs
taken in turn, peak memory (VmHWM at exit), system calls by kind (strace)
and, shown without a target, instructions of the whole process (callgrind).
Then what each optimisation that stays in mirzel saves, from the builds of
bench/undo.py that take one out each, and the sysop tools against what they
stand beside. Prints Markdown (bench/README.md holds one run) and exits 1
when a verdict fails; bench/run.sh builds the programs and calls this.
"""

import argparse
import collections
import math
import os
import re
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
import undo  # noqa: E402

CRLF = b"\r\n"
FIRST_LINE = b"Mail run complete Mon Dec 21 02:15:07 2026"  # 42 bytes
NETS = 11
PASSES = 2  # the cases other than examples/ are style A
STEP_TIMEOUT = 600  # seconds for one strace, callgrind or timing invocation
# Every measured process gets this environment and no other, so that the
# start-up code that scans it costs both programs the same from run to run.
ENV = {"PATH": "/usr/bin:/bin"}

failures = []


def fresh_copy(program, root):
    """A copy of `program` in the scratch directory, written out and then
    dropped from the page cache, so that its first run reads it back as a
    program installed long ago is read. How a program's file came into the
    page cache changes what a run costs: the same bytes run 8 % faster
    right after a copy wrote them than once read back, and map 20 to 30 KB
    more after one installer's copy than after another's. Every program
    measured is run from such a copy."""
    d = os.path.join(root, "programs")
    os.makedirs(d, exist_ok=True)
    copy = os.path.join(d, f"{len(os.listdir(d)):02d}-{os.path.basename(program)}")
    shutil.copy2(program, copy)
    fd = os.open(copy, os.O_RDONLY)
    try:
        os.fsync(fd)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(fd)
    return copy


def verdict(ok, what):
    if not ok:
        failures.append(what)
    return "ok" if ok else "**FAIL**"


def run(cmd, cwd=None, **kw):
    # On a time-out or an interrupt, subprocess.run kills the child first.
    return subprocess.run(cmd, cwd=cwd, env=ENV, stdin=subprocess.DEVNULL,
                          start_new_session=True, timeout=STEP_TIMEOUT, **kw)


def link_of(path):
    """How an ELF executable is linked: static, static-pie or dynamic."""
    with open(path, "rb") as f:
        head = f.read(64)
        if head[:5] != b"\x7fELF\x02":
            return "not a 64-bit ELF file"
        e_type, = struct.unpack_from("<H", head, 16)
        phoff, = struct.unpack_from("<Q", head, 32)
        phentsize, phnum = struct.unpack_from("<HH", head, 54)
        f.seek(phoff)
        table = f.read(phentsize * phnum)
    types = [struct.unpack_from("<I", table, i * phentsize)[0] for i in range(phnum)]
    if 3 in types:  # PT_INTERP: the loader maps the libraries
        return "dynamic"
    return "static-pie" if e_type == 3 else "static"


# ---------------------------------------------------------------------------
# The cases. Each builder fills an empty directory; it runs once for each
# program, so no file (the sparse gigabytes least of all) is ever copied.


def write_cfg(d, style, nets, top=b"Welcome to the board", bottom=b"See you soon"):
    lines = [b"MIRZEL.CFG for the benchmark", b"", b"", top, bottom, style, b"netstat.asc",
             b"netstat.ans", b""]
    for name, log, kind in nets:
        lines += [name, log, kind, b"", b""]
    with open(os.path.join(d, "MIRZEL.CFG"), "wb") as f:
        f.write(b"".join(line + CRLF for line in lines))


def filler(n):
    return ((b"x" * 62 + CRLF) * (n // 64 + 1))[:n]


def eleven(d, log_bytes, size=None, missing=None):
    """Style A, eleven networks in LOGS/, every log `log_bytes` (grown to
    `size` as a sparse file when given); log number `missing` left out."""
    os.mkdir(os.path.join(d, "LOGS"))
    nets = []
    for i in range(NETS):
        name = f"NET{i + 1:02d}.LOG"
        kind = b"PR"[i % 2:i % 2 + 1]
        nets.append((f"Network {i + 1}".encode(), b"LOGS\\" + name.encode(), kind))
        if i == missing:
            continue
        with open(os.path.join(d, "LOGS", name), "wb") as f:
            f.write(log_bytes)
            if size is not None:
                f.truncate(size)  # the rest is a hole: no blocks on the disk
    write_cfg(d, b"A", nets)


def examples(source):
    def build(d):
        shutil.copytree(source, d, dirs_exist_ok=True,
                        ignore=shutil.ignore_patterns("netstat.asc", "netstat.ans"))
    return build


def line_of(n):
    return bytes(ord("a") + i % 26 for i in range(n - len(FIRST_LINE))) + FIRST_LINE


AT_3000 = CRLF * 1500 + FIRST_LINE + CRLF
LOG_1K = FIRST_LINE + CRLF + filler(1024 - len(FIRST_LINE) - 2)

# rounds: the share of the timed rounds a case gets (its runs are long);
# profile: whether callgrind runs it (its instructions are shown, not judged).
Case = collections.namedtuple("Case", "key label build targets rounds profile",
                              defaults=(1.0, True))
# Targets: the largest ratio to the design floor that passes, per figure.
TIME = {"wall": 1.05, "cpu": 1.05}
NEAR = dict(TIME, memory=1.1)
MB = 1000 * 1000


def empty_lines_log(size):
    """A log of `size` bytes of empty CR LF lines, then the line."""
    return CRLF * ((size - len(FIRST_LINE) - 2) // 2) + FIRST_LINE + CRLF


def cases(examples_dir):
    return [
        Case("examples", "examples/ (style A, 4 networks)", examples(examples_dir), NEAR),
        Case("eleven", "11 networks, 4 KB logs, first line at byte 3,000",
             lambda d: eleven(d, AT_3000 + filler(4096 - len(AT_3000))), NEAR),
        Case("log1k", "11 networks, 1 KB logs, first line at the start",
             lambda d: eleven(d, LOG_1K), TIME),
        Case("log1g", "11 networks, 1 GB sparse logs, first line at the start",
             lambda d: eleven(d, LOG_1K, size=1 << 30), TIME),
        Case("line1k", "11 networks, first line 1,024 bytes",
             lambda d: eleven(d, line_of(1024) + CRLF), TIME),
        Case("line8k", "11 networks, first line 8,192 bytes",
             lambda d: eleven(d, line_of(8192) + CRLF), TIME),
        Case("line32k", "11 networks, first line 32,767 bytes",
             lambda d: eleven(d, line_of(32767) + CRLF), TIME),
        Case("empty1k", "11 networks, 1,000 empty lines before the first",
             lambda d: eleven(d, CRLF * 1000 + FIRST_LINE + CRLF), TIME),
        Case("empty10k", "11 networks, 10,000 empty lines before the first",
             lambda d: eleven(d, CRLF * 10000 + FIRST_LINE + CRLF), TIME),
        Case("empty1m", "11 networks, logs of 1 MB of empty lines, then the line",
             lambda d: eleven(d, empty_lines_log(MB)), TIME, 0.2),
        Case("empty10m", "11 networks, logs of 10 MB of empty lines, then the line",
             lambda d: eleven(d, empty_lines_log(10 * MB)), TIME, 0.06, False),
        Case("failure", "a failure run: `eleven` with its 6th log missing",
             lambda d: eleven(d, AT_3000 + filler(4096 - len(AT_3000)), missing=5), TIME),
    ]


# ---------------------------------------------------------------------------
# Same bytes: what each program created in its directory, and its console.


def outputs(program, d):
    before = set(os.listdir(d))
    p = run([program], d, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    made = {}
    for name in sorted(set(os.listdir(d)) - before):
        with open(os.path.join(d, name), "rb") as f:
            made[name] = f.read()
    return p.returncode, p.stdout, p.stderr, made


def first_difference(a, b):
    n = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    return f"byte {n} ({len(a)} and {len(b)} bytes)"


def same_outputs(floor, mirzel, dirs):
    """[] when both programs wrote the same, else what differs."""
    fs, fout, ferr, fmade = outputs(floor, dirs[0])
    ms, mout, _, mmade = outputs(mirzel, dirs[1])
    bad = []
    if fs != ms:
        bad.append(f"exit status {fs} and {ms} {ferr.decode(errors='replace').strip()}")
    if fout != mout:
        bad.append("console: " + first_difference(fout, mout))
    for name in sorted(set(fmade) | set(mmade)):
        if name not in fmade or name not in mmade:
            bad.append(f"{name} written by one program only")
        elif fmade[name] != mmade[name]:
            bad.append(f"{name}: " + first_difference(fmade[name], mmade[name]))
    return bad


# ---------------------------------------------------------------------------
# The figures.

CALL = re.compile(r"^(\w+)\((.*)\)\s+=\s+(-?\d+|\?)")


def argv_of(program):
    """A command: a program's path alone, or a list of it and its arguments."""
    return [program] if isinstance(program, str) else list(program)


def syscalls(program, d):
    """The system calls of one run, a Counter by kind; an open of /dev/tty
    (the screen clear) is a kind of its own, and a writev (a console line,
    its text and CR LF in one call) counts as a write."""
    out = os.path.join(d, "..", "strace.out")
    run(["strace", "-o", out, *argv_of(program)], d, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    kinds = collections.Counter()
    with open(out, encoding="latin-1") as f:
        for line in f:
            m = CALL.match(line)
            if not m:
                continue
            kind = m.group(1)
            if kind in ("open", "openat") and '"/dev/tty"' in m.group(2):
                kind += " /dev/tty"
            if kind == "writev":
                kind = "write"
            kinds[kind] += 1
    os.remove(out)
    return kinds


class Profile:
    """What callgrind counted in one run: the total, the self cost of each
    function, and the calls of each function with their inclusive cost."""

    def __init__(self, path):
        self.total = 0
        self.self_cost = collections.Counter()
        self.calls = collections.Counter()
        self.calls_from = collections.Counter()  # (caller, callee): calls
        self.inclusive = collections.Counter()
        names = {"ob": {}, "fn": {}}
        ob = fn = callee = None
        after_calls = False
        with open(path, encoding="latin-1") as f:
            for line in f:
                key, _, value = line.rstrip("\n").partition("=")
                if key in ("ob", "cob", "fn", "cfn"):
                    space = names[key[-2:]]
                    m = re.match(r"\((\d+)\)(?: (.*))?$", value)
                    if m:
                        name = space.setdefault(m.group(1), m.group(2) or "?")
                    else:
                        name = value
                    if key == "ob":
                        ob = name
                    elif key == "fn":
                        fn = (os.path.basename(ob or "?"), name)
                    elif key == "cfn":
                        callee = name
                elif key == "calls":
                    self.calls[callee] += int(value.split()[0])
                    self.calls_from[fn[1] if fn else "?", callee] += int(value.split()[0])
                    after_calls = True
                elif line[:1] in "0123456789+-*":
                    cost = int(line.split()[-1])
                    if after_calls:
                        self.inclusive[callee] += cost
                        after_calls = False
                    else:
                        self.self_cost[fn] += cost
                elif line.startswith(("summary:", "totals:")):
                    self.total = int(line.split()[1])


def callgrind(program, d, extra=()):
    out = os.path.join(d, "..", "callgrind.out")
    # The exit status is the program's own (1 after a failure report).
    p = run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", *extra,
             *argv_of(program)], d, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if not os.path.exists(out):
        raise RuntimeError(f"callgrind on {program} wrote no profile: {p.stderr[-500:]}")
    profile = Profile(out)
    os.remove(out)
    return profile


def measure(helper, *args):
    p = run([helper, *args], stdout=subprocess.PIPE, check=True, text=True)
    return [list(map(int, line.split())) for line in p.stdout.splitlines()]


def peak_memory(helper, programs, rounds):
    """Median VmHWM (KB) of each (program, directory), taken in turn."""
    got = [[] for _ in programs]
    for _ in range(rounds):
        for i, (program, d) in enumerate(programs):
            (kb, _), = measure(helper, "hwm", d, *argv_of(program))
            got[i].append(kb)
    return [statistics.median(g) for g in got]


def memory_maps(helper, program, d):
    """Resident KB at the exit by mapping: {"perms what": KB}, the program's
    own file named "(program)"."""
    got = collections.Counter()
    for line in run([helper, "maps", d, *argv_of(program)], stdout=subprocess.PIPE, check=True,
                    text=True).stdout.splitlines():
        kb, perms, what = line.split(" ", 2)
        if perms != "-":
            what = "(program)" if what == argv_of(program)[0] else os.path.basename(what)
            got[f"{what} {perms}"] += int(kb)
    return got


def timed_runs(helper, programs, rounds):
    """Wall and CPU time (ms) of each run of each (program, directory): a
    list per program of (wall, cpu), one a round. Every round runs each in
    turn, every other round in the reverse order, so a drift of the machine
    falls on all of them alike and no program always follows the same one."""
    args = []
    for program, d in programs:
        args += (["--"] if args else []) + [d, *argv_of(program)]
    got = [[] for _ in programs]
    for i, w, c, _ in measure(helper, "time", str(rounds), *args):
        got[i].append((w / 1e6, c / 1e6))
    return got


def times(helper, programs, rounds):
    """Median wall and CPU time (ms) of each (program, directory)."""
    return [(statistics.median(w for w, _ in runs), statistics.median(c for _, c in runs))
            for runs in timed_runs(helper, programs, rounds)]


def sign_test_low(ratios, alpha=0.05):
    """The lower end of the two-sided 1 - alpha confidence interval of the
    median of `ratios` by the sign test: no assumption about how the times
    of a shared machine spread, only that the rounds are alike."""
    # The interval is [x(k+1), x(n-k)] of the ratios in order, k the largest
    # with P(B <= k) <= alpha / 2 for B ~ Binomial(n, 1/2).
    n = len(ratios)
    ordered = sorted(ratios)
    cdf, k = 0.0, -1
    while k + 1 < n and cdf + math.comb(n, k + 1) / (1 << n) <= alpha / 2:
        k += 1
        cdf += math.comb(n, k) / (1 << n)
    return ordered[max(k, 0)]


# ---------------------------------------------------------------------------
# Verdicts on the system calls. The design floor makes every call the design
# asks for on Linux, so mirzel may make no more of any kind than it does,
# with one exception: the C++ runtime holds an emergency pool for exceptions
# (about 73 KB) in the first heap, so once the run's account holds long
# lines mirzel's heap is extended once more than the C program's.

RUNTIME = {"brk": 1}
WHO = ("floor", "design", "mirzel")


def beyond_design(design_calls, mirzel_calls):
    """{kind: calls} mirzel makes beyond the design floor and the runtime."""
    return {kind: mirzel_calls[kind] - design_calls[kind] - RUNTIME.get(kind, 0)
            for kind in sorted(mirzel_calls)
            if mirzel_calls[kind] - design_calls[kind] > RUNTIME.get(kind, 0)}


# ---------------------------------------------------------------------------
# The report.


def ratio(m, f):
    return m / f if f else float("inf")


def print_main_table(rows, figures):
    print("| case | figure | floor | design floor | mirzel | ratio to the design floor | target "
          "| verdict |")
    print("|---|---|---|---|---|---|---|---|")
    for case in rows:
        fig = figures[case.key]
        first = True
        for name, label, fmt in (("wall", "wall time, ms", "{:.3f}"),
                                 ("cpu", "CPU (user + system), ms", "{:.3f}"),
                                 ("instructions", "instructions", "{:,}"),
                                 ("memory", "peak memory (VmHWM), KB", "{:,.0f}"),
                                 ("syscalls", "system calls", "{:,}")):
            f, d, m = (fig[who][name] for who in WHO)
            if m is None:  # not profiled
                head = f"`{case.key}`: {case.label}" if first else ""
                print(f"| {head} | {label} | – | – | – | – | – | not counted |")
                first = False
                continue
            r = fig.get("paired", {}).get(name, ratio(m, d))
            if name == "syscalls":
                excess = beyond_design(fig["design_calls"], fig["mirzel_calls"])
                beyond = ", ".join(f"{k} +{v}" for k, v in excess.items())
                target = "none of a kind beyond it"
                v = verdict(not excess, f"{case.key}: system calls beyond the design ({beyond})")
                if excess:
                    v += f" ({beyond})"
            elif name in case.targets:
                target = f"≤ {case.targets[name]}"
                v = verdict(r <= case.targets[name],
                            f"{case.key}: {label} x{r:.2f} over x{case.targets[name]}")
            else:
                target = v = "–"
            head = f"`{case.key}`: {case.label}" if first else ""
            print(f"| {head} | {label} | {fmt.format(f)} | {fmt.format(d)} | {fmt.format(m)} | "
                  f"{r:.2f} | {target} | {v} |")
            first = False
    print()


# What each kind beyond the floor's is for, in the design floor.
WHY = {"newfstatat": "a stat before each open for reading (and of its directory when the file "
                     "is missing); a bulletin's look at what it opened and at each input",
       "openat": "a bulletin opened new first (O_EXCL), then as it is",
       "ftruncate": "a bulletin cut once compared with the inputs",
       "rt_sigaction": "the signal watch, set and given back",
       "rt_sigprocmask": "the signals held while the watch is set and given back",
       "ioctl": "terminal tests", "poll": "descriptors 0 to 2 open?",
       "openat /dev/tty": "screen clear", "open /dev/tty": "screen clear",
       "brk": "the heap for the account, the line and the reserve"}


def print_kinds(rows, figures):
    kinds = sorted({k for case in rows for who in WHO
                    for k in figures[case.key][who + "_calls"]})
    print("| kind | " + " | ".join(case.key for case in rows) + " | beyond the floor, for |")
    print("|---" * (len(rows) + 2) + "|")
    for kind in kinds:
        cells = []
        for case in rows:
            fig = figures[case.key]
            f, d, m = (fig[who + "_calls"][kind] for who in WHO)
            cell = f"{f} / {d} / {m}"
            bold = kind in beyond_design(fig["design_calls"], fig["mirzel_calls"])
            cells.append(f"**{cell}**" if bold else cell)
        print(f"| {kind} | " + " | ".join(cells) + f" | {WHY.get(kind, '')} |")
    print()


def reader(profile):
    """Instructions in the line reader's code that is not inline: the part
    beyond an empty CR LF line (LineReader's functions and what they call)."""
    return sum(c for f, c in profile.inclusive.items() if f.startswith("mirzel::LineReader::"))


def print_scaling(figures, profiles):
    ins = {k: figures[k]["mirzel"]["instructions"] for k in figures}
    fins = {k: figures[k]["floor"]["instructions"] for k in figures}
    rd = {k: reader(profiles[k, "mirzel"]) for k in figures if (k, "mirzel") in profiles}
    calls = {k: figures[k]["mirzel_calls"] for k in figures}
    reads = PASSES * NETS  # every log is read once per pass
    short_line = len(FIRST_LINE)
    print("Instructions above the 1 KB-log case, per byte of first line or per empty line "
          f"read ({reads} log reads a run), shown without a target: in mirzel's line reader "
          "beyond its inline empty-line case, in the whole of mirzel's run, in the whole of "
          "the floor's. A copy of the line per byte appended, or a scan from the start of the "
          "line, would multiply the first column by about ten; the time verdicts of the long "
          "cases against the design floor, which reads a byte at a time, judge it.\n")
    print("| case | mirzel's reader | mirzel | floor |")
    print("|---|---|---|---|")
    for key, label, units in (("line1k", "per byte, first line 1,024 bytes", 1024 - short_line),
                              ("line8k", "per byte, first line 8,192 bytes", 8192 - short_line),
                              ("line32k", "per byte, first line 32,767 bytes",
                               32767 - short_line),
                              ("empty1k", "per line, 1,000 empty lines", 1000),
                              ("empty10k", "per line, 10,000 empty lines", 10000),
                              ("empty1m", "per line, 1 MB of empty lines",
                               (MB - short_line - 2) // 2)):
        if ins.get(key) is None:
            continue
        per = (rd[key] - rd["log1k"]) / (reads * units)
        per_run = (ins[key] - ins["log1k"]) / (reads * units)
        floor_per = (fins[key] - fins["log1k"]) / (reads * units)
        print(f"| {label} | {per:.2f} | {per_run:.2f} | {floor_per:.2f} |")
    print()
    # A sparse gigabyte is never read: what the design reads of a log ends
    # at the line, so the runs make the same system calls.
    same = calls["log1g"] == calls["log1k"]
    print(f"- 1 GB logs against 1 KB logs: the same system calls of each kind: "
          f"{'yes' if same else 'no'}: "
          f"{verdict(same, 'a 1 GB log costs more system calls than a 1 KB one')}; instructions "
          f"x{ratio(ins['log1g'], ins['log1k']):.4f}")
    # The work of a failure is what it read and wrote before it, plus the
    # report; so it must not cost more than the whole normal run does.
    # Memory is shown, not judged: the first exception pages in the
    # unwinder and its tables, which a run that throws nothing never touches.
    fail, normal = figures["failure"]["mirzel"], figures["eleven"]["mirzel"]
    ok = fail["cpu"] <= normal["cpu"] and fail["syscalls"] <= normal["syscalls"]
    print(f"- the failure run against the normal run of the same 11 networks: CPU "
          f"x{ratio(fail['cpu'], normal['cpu']):.2f}, system calls "
          f"x{ratio(fail['syscalls'], normal['syscalls']):.3f} (no more than the normal run): "
          f"{verdict(ok, 'the failure run costs more than a normal run')}; peak memory "
          f"x{ratio(fail['memory'], normal['memory']):.3f}, instructions "
          f"x{ratio(fail['instructions'], normal['instructions']):.3f}\n")


def short(fn):
    """A function's name without its parameters."""
    name = fn[1].replace("(anonymous namespace)", "{anon}")
    if not name.startswith("operator") and "(" in name:
        name = name[:name.index("(")]
    name = name.replace("std::__cxx11::basic_string<char, std::char_traits<char>, "
                        "std::allocator<char> >", "std::string")
    return (name[:90] + "…") if len(name) > 90 else name


def print_where(profile, floor_profile, top):
    main = profile.inclusive["main"]
    allocs = sum(profile.calls[f] for f in ("malloc", "calloc", "realloc"))
    floor_allocs = sum(floor_profile.calls[f] for f in ("malloc", "calloc", "realloc"))
    by_object = collections.Counter()
    for (ob, _), cost in profile.self_cost.items():
        by_object[ob] += cost
    print(f"- {profile.total:,} instructions: {main:,} in main (the run), "
          f"{profile.total - main:,} before and after it (loader, libc and C++ start-up, exit).")
    print("- by object: " + ", ".join(f"{ob} {c:,}" for ob, c in by_object.most_common()) + ".")
    def below(prefix):
        return sum(c for f, c in profile.inclusive.items() if f.startswith(prefix))
    alloc_cost = sum(below(f + "'") + profile.inclusive[f]
                     for f in ("malloc", "free", "calloc", "realloc"))
    print(f"- inclusive: the line reader beyond its inline empty-line case "
          f"(LineReader's functions and below) {reader(profile):,}, malloc and free and what "
          f"they call {alloc_cost:,}.")
    print(f"- allocations (malloc, calloc, realloc): {allocs} (the floor: {floor_allocs}, all "
          f"in libc's start-up); operator new {profile.calls['operator new(unsigned long)']}.")
    callers = collections.Counter()
    for (caller, callee), n in profile.calls_from.items():
        new = "operator new(unsigned long)"
        if callee in ("malloc", new) and caller != new:
            callers[caller] += n
    print("- who allocates (calls of operator new, and of malloc from elsewhere): " + ", ".join(
        f"`{short(('', c))}` {n}" for c, n in callers.most_common(8)) + ".")
    print("\n| function (self cost) | object | instructions | share |")
    print("|---|---|---|---|")
    for fn, cost in profile.self_cost.most_common(top):
        print(f"| `{short(fn)}` | {fn[0]} | {cost:,} | {100.0 * cost / profile.total:.1f} % |")
    print()


def print_maps(helper, programs):
    maps = [memory_maps(helper, program, d) for program, d in programs]
    print("Resident memory at the exit by mapping, one run each (file pages count as soon as "
          "they are mapped, and the kernel maps those around each page touched):\n")
    print("| mapping | floor KB | design floor KB | mirzel KB |")
    print("|---|---|---|---|")
    keys = set().union(*maps)
    for key in sorted(keys, key=lambda k: -max(m[k] for m in maps)):
        print(f"| {key} | " + " | ".join(f"{m[key]:,}" for m in maps) + " |")
    print("| all | " + " | ".join(f"{sum(m.values()):,}" for m in maps) + " |\n")


def rounds_of(args, share=1.0):
    """The timed rounds for a share of --rounds: odd, at least 11."""
    n = max(11, int(args.rounds * share))
    return n if n % 2 else n + 1


def time_cells(runs_with, runs_without):
    """Wall and CPU of a pair of programs timed in the same rounds: for each,
    "with / without (xRATIO, at least xLOW)" and whether it shows, that is
    whether the lower end of the median ratio's 95 % interval is above 1."""
    cells, shown = [], []
    for i, name in ((0, "wall"), (1, "CPU")):
        ratios = [b[i] / a[i] for a, b in zip(runs_with, runs_without) if a[i] > 0]
        low = sign_test_low(ratios)
        a = statistics.median(r[i] for r in runs_with)
        b = statistics.median(r[i] for r in runs_without)
        cells.append(f"{a:.3f} / {b:.3f} (x{statistics.median(ratios):.3f}, ≥ x{low:.3f})")
        if low > 1.0:
            shown.append(name)
    return cells, shown


def measure_variants(args, helper, rows, root):
    """The rows of the share table: each variant's figures on its cases,
    each against mirzel in the same rounds."""
    by_key = {c.key: c for c in rows}
    with open(args.variants) as f:
        built = dict(line.rstrip("\n").split(" ", 1) for line in f if " " in line)
    table = []
    for v in undo.VARIANTS:
        path = built.get(v.key)
        if path is None or path.startswith("!"):
            why = path[1:] if path else "not built"
            verdict(False, f"{v.key}: {why}")
            table.append((v, None, None, why))
            continue
        for key in v.cases:
            d, mine = (os.path.join(root, "undo", v.key, key, who) for who in ("variant", "mirzel"))
            for fresh in (d, mine):
                os.makedirs(fresh)
                by_key[key].build(fresh)
            # mirzel copied beside the variant, so that both files have the
            # same history in the page cache
            program = fresh_copy(os.path.realpath(path), root)
            mirzel = fresh_copy(args.mirzel_built, root)
            bad = same_outputs(program, mirzel, (d, mine))
            if bad:
                verdict(False, f"{v.key} on {key}: the variant writes other bytes")
                table.append((v, key, None, "other bytes: " + "; ".join(bad)))
                continue
            pair = [(mirzel, mine), (program, d)]
            got = {"instructions": [callgrind(p, w).total for p, w in pair],
                   "syscalls": [sum(syscalls(p, w).values()) for p, w in pair],
                   "memory": peak_memory(helper, pair, args.memory_rounds),
                   "runs": timed_runs(helper, pair, rounds_of(args, by_key[key].rounds))}
            table.append((v, key, got, None))
    return table


def print_shares(table):
    """The share table. An optimisation stays only where a saving shows on
    at least one of its cases; one that shows on none fails."""
    rows, shows = [], collections.defaultdict(bool)
    for v, key, got, why in table:
        if got is None:
            rows.append((v, key, None, why, []))
            continue
        cells, shown = time_cells(*got["runs"])
        calls, kb = got["syscalls"], got["memory"]
        # System calls repeat exactly; peak memory moves by a few pages from
        # run to run, so less than 32 KB is not a saving.
        shown += [w for w, ok in (("system calls", calls[1] > calls[0]),
                                  ("memory", kb[1] - kb[0] >= 32)) if ok]
        shows[v.key] |= bool(shown)
        rows.append((v, key, got, cells, shown))
    print("| optimisation | case | wall ms with / without | CPU ms with / without | system calls "
          "with / without | peak memory KB with / without | instructions with / without | shown |")
    print("|---|---|---|---|---|---|---|---|")
    for v, key, got, cells, shown in rows:
        label = f"{v.label} (`{v.key}`)"
        if got is None:
            print(f"| {label} | {key or '–'} | – | – | – | – | – | **FAIL**: {cells} |")
            continue
        if shown:
            said = ", ".join(shown)
        elif shows[v.key]:
            said = "none here"
        else:
            said = verdict(False, f"{v.key}: no saving in time, memory or system calls") + ": none"
        calls, kb, ins = got["syscalls"], got["memory"], got["instructions"]
        print(f"| {label} | `{key}` | {cells[0]} | {cells[1]} | {calls[0]:,} / {calls[1]:,} | "
              f"{kb[0]:,.0f} / {kb[1]:,.0f} | {ins[0]:,} / {ins[1]:,} | {said} |")
    print()


# ---------------------------------------------------------------------------
# The sysop tools: each as installed (static-pie) and as linked dynamically,
# against what it stands beside.

BINKD_NODE = "1:2/3@fidonet"


def binkd_log(d):
    """A binkd log of about 4 KB: calls to two nodes, the last one OK."""
    lines = []
    for i in range(24):
        node = BINKD_NODE if i % 2 else "21:1/100@fsxnet"
        pid = 4000 + i
        when = f"21 Dec {i // 2 + 1:02d}:{(7 * i) % 60:02d}"
        lines += [f"+ {when}:05 [{pid}] call to {node}",
                  f"  {when}:05 [{pid}] trying 192.0.2.{i + 1} [192.0.2.{i + 1}]...",
                  f"  {when}:06 [{pid}] connected",
                  f"+ {when}:09 [{pid}] done (to {node}, OK, S/R: 0/1 (0/1234 bytes))"]
    with open(os.path.join(d, "binkd.log"), "w") as f:
        f.write("\n".join(lines) + "\n")
    os.mkdir(os.path.join(d, "stamps"))


def bulletin_4k(mirzel, d):
    """A 4 KB ANSI bulletin: the one mirzel writes for eleven networks with
    long names, twice over and again up to the last line end within 4 KB."""
    board = os.path.join(d, "board")
    os.mkdir(board)
    os.mkdir(os.path.join(board, "LOGS"))
    nets = []
    for i in range(NETS):
        log = f"NET{i + 1:02d}.LOG"
        nets.append((f"Network {i + 1:2d}: a mail hub of the region and the boards it feeds"
                     .encode(), b"LOGS\\" + log.encode(), b"PR"[i % 2:i % 2 + 1]))
        with open(os.path.join(board, "LOGS", log), "wb") as f:
            f.write(FIRST_LINE + CRLF)
    write_cfg(board, b"A", nets, top=b"Welcome to the board: the mail networks we carry",
              bottom=b"See you soon: call again after the next mail run")
    run([mirzel], board, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    with open(os.path.join(board, "netstat.ans"), "rb") as f:
        one = f.read()
    many = one * (4096 // len(one) + 1)
    text = many[:many.rindex(CRLF, 0, 4096) + 2]
    with open(os.path.join(d, "bulletin.ans"), "wb") as f:
        f.write(text)
    shutil.rmtree(board)
    return len(text)


def tools(args, root):
    """The rows of the tools table: (key, label, installed, dynamic,
    reference, its label, directory, target)."""
    installed = {t: fresh_copy(os.path.join(args.tools, "mirzel-" + t), root)
                 for t in ("check", "view", "stamp")}
    dynamic = {t: fresh_copy(os.path.join(args.tools_dynamic, "mirzel-" + t), root)
               for t in installed}
    mirzel = fresh_copy(args.mirzel_built, root)  # copied with them, as the tools are
    rows = []
    for key, build in (("examples", examples(args.examples)),
                       ("eleven", lambda d: eleven(d, AT_3000 + filler(4096 - len(AT_3000))))):
        d = os.path.join(root, "tools", "check-" + key)
        os.makedirs(d)
        build(d)
        # The board as its runs leave it: the bulletins are there.
        run([mirzel], d, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        rows.append((f"check-{key}", f"mirzel-check on `{key}`", [installed["check"]],
                     [dynamic["check"]], [mirzel], "a run of mirzel", d, 1.25))
    d = os.path.join(root, "tools", "view")
    os.makedirs(d)
    size = bulletin_4k(mirzel, d)
    rows.append(("view", f"mirzel-view on a {size:,}-byte ANSI bulletin",
                 [installed["view"], "bulletin.ans"], [dynamic["view"], "bulletin.ans"],
                 [shutil.which("iconv", path=ENV["PATH"]) or "/usr/bin/iconv", "-f", "CP437",
                  "-t", "UTF-8", "bulletin.ans"], "`iconv -f CP437 -t UTF-8`", d, 1.25))
    d = os.path.join(root, "tools", "stamp")
    os.makedirs(d)
    binkd_log(d)
    words = ["--binkd", "binkd.log", "--node", BINKD_NODE, "stamps/harbor.log"]
    rows.append(("stamp", "mirzel-stamp from a 4 KB binkd log", [installed["stamp"], *words],
                 [dynamic["stamp"], *words], None, "", d, None))
    return rows


def measure_tools(args, helper, rows):
    """Each row's figures: {who: {figure: value}} for installed, dynamic and
    reference (when there is one)."""
    table = []
    for key, label, mine, dyn, ref, ref_label, d, target in rows:
        commands = {"installed": mine, "dynamic": dyn}
        if ref:
            commands["reference"] = ref
        got = {who: {} for who in commands}
        for who, argv in commands.items():
            status = run(argv, d, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if status.returncode != 0:
                raise RuntimeError(f"{' '.join(argv)} in {d} ended with status "
                                   f"{status.returncode}: {status.stderr.strip()[:300]}")
            calls = syscalls(argv, d)
            got[who]["syscalls"] = sum(calls.values())
            got[who]["instructions"] = callgrind(argv, d).total
        pairs = [(argv, d) for argv in commands.values()]
        for who, kb in zip(commands, peak_memory(helper, pairs, args.memory_rounds)):
            got[who]["memory"] = kb
        for who, (w, c) in zip(commands, times(helper, pairs, rounds_of(args))):
            got[who]["wall"], got[who]["cpu"] = w, c
        table.append((key, label, ref_label, target, got))
    return table


def print_tools(table):
    print("| tool, on | figure | installed (static-pie) | linked dynamically | stands beside | "
          "installed / beside | target | verdict |")
    print("|---|---|---|---|---|---|---|---|")
    for key, label, ref_label, target, got in table:
        first = True
        for name, what, fmt in (("wall", "wall time, ms", "{:.3f}"),
                                ("cpu", "CPU (user + system), ms", "{:.3f}"),
                                ("memory", "peak memory (VmHWM), KB", "{:,.0f}"),
                                ("syscalls", "system calls", "{:,}"),
                                ("instructions", "instructions", "{:,}")):
            m, dyn = got["installed"][name], got["dynamic"][name]
            ref = got.get("reference", {}).get(name)
            cells = [fmt.format(m), fmt.format(dyn),
                     f"{fmt.format(ref)} ({ref_label})" if ref is not None else "–"]
            r = ratio(m, ref) if ref is not None else None
            if r is not None and target and name in ("wall", "cpu"):
                t, v = f"≤ {target}", verdict(r <= target, f"{key}: {what} x{r:.2f} over "
                                                           f"x{target}")
            else:
                t = v = "–"
            head = label if first else ""
            print(f"| {head} | {what} | " + " | ".join(cells) +
                  f" | {'x%.2f' % r if r is not None else '–'} | {t} | {v} |")
            first = False
    print()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--floor", required=True, help="the floor, built static")
    ap.add_argument("--design-floor", required=True, help="the floor built with -DDESIGN")
    ap.add_argument("--mirzel", required=True, help="mirzel as installed")
    ap.add_argument("--tools", required=True, help="the directory of the installed tools")
    ap.add_argument("--tools-dynamic", required=True,
                    help="the directory of the same tools linked dynamically")
    ap.add_argument("--variants", required=True,
                    help="what bench/undo.py printed: KEY PATH, or KEY !WHY, a line each")
    ap.add_argument("--measure", required=True, help="bench/measure.c, built")
    ap.add_argument("--examples", required=True)
    ap.add_argument("--rounds", type=int, default=501, help="timed runs of each program and case")
    ap.add_argument("--memory-rounds", type=int, default=21, help="VmHWM readings of each")
    ap.add_argument("--top", type=int, default=15, help="functions listed per profile")
    args = ap.parse_args()
    paths = {"floor": args.floor, "design": args.design_floor, "mirzel": args.mirzel}
    paths = {who: os.path.realpath(p) for who, p in paths.items()}
    args.mirzel_path = paths["mirzel"]
    args.tools, args.tools_dynamic = map(os.path.realpath, (args.tools, args.tools_dynamic))
    helper = os.path.realpath(args.measure)

    # A SIGTERM unwinds like Ctrl+C, so the children and the files go too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    root = tempfile.mkdtemp(prefix="mirzel-bench-")
    try:
        built = dict(paths)
        args.mirzel_built = built["mirzel"]
        paths = {who: fresh_copy(p, root) for who, p in paths.items()}
        args.mirzel_path = paths["mirzel"]
        rows = cases(args.examples)
        dirs = {}
        for case in rows:
            dirs[case.key] = {}
            # mirzel's own copy, and one for the output check of the variants
            for who in (*WHO, "check"):
                d = os.path.join(root, case.key, who)
                os.makedirs(d)
                case.build(d)
                dirs[case.key][who] = d
        print(f"mirzel: {built['mirzel']} ({link_of(built['mirzel'])}); floor: {built['floor']} "
              f"({link_of(built['floor'])}); design floor: {built['design']} "
              f"({link_of(built['design'])}); each run from a copy in the scratch directory.\n")

        bad = {}
        for case in rows:
            d = dirs[case.key]
            bad[case.key] = (same_outputs(paths["floor"], paths["mirzel"], (d["floor"], d["mirzel"]))
                             + same_outputs(paths["design"], paths["mirzel"],
                                            (d["design"], d["check"])))
        if any(bad.values()):
            for key, what in bad.items():
                for w in what:
                    print(f"- {key}: a floor and mirzel differ: {w}")
            print("\nThe outputs differ, so nothing was timed.")
            return 1
        print("Bulletins, console bytes and exit status: the same from the three programs in "
              "every case.\n")

        figures, profiles = {}, {}
        pairs = []
        for case in rows:
            fig = figures[case.key] = {who: {} for who in WHO}
            for who in WHO:
                program, d = paths[who], dirs[case.key][who]
                calls = syscalls(program, d)
                fig[who + "_calls"] = calls
                fig[who]["syscalls"] = sum(calls.values())
                fig[who]["instructions"] = None
                if case.profile:
                    profiles[case.key, who] = callgrind(program, d)
                    fig[who]["instructions"] = profiles[case.key, who].total
                pairs.append((case.key, who, program, d))
        programs = [(program, d) for _, _, program, d in pairs]
        for (key, who, _, _), kb in zip(pairs, peak_memory(helper, programs, args.memory_rounds)):
            figures[key][who]["memory"] = kb
        for case in rows:
            trio = [(paths[who], dirs[case.key][who]) for who in WHO]
            runs = dict(zip(WHO, timed_runs(helper, trio, rounds_of(args, case.rounds))))
            for who in WHO:
                for i, name in ((0, "wall"), (1, "cpu")):
                    figures[case.key][who][name] = statistics.median(r[i] for r in runs[who])
            # The ratio is the median of each round's: mirzel's run against
            # the design floor's next to it, so a drift of the machine
            # between rounds drops out.
            figures[case.key]["paired"] = {
                name: statistics.median(m[i] / d[i] for m, d in zip(runs["mirzel"],
                                                                     runs["design"]))
                for i, name in ((0, "wall"), (1, "cpu"))}

        print(f"## Against the floors\n\nMedians of {args.rounds} runs of each program and case "
              f"(of fewer where a run is long: {', '.join(f'`{c.key}` {rounds_of(args, c.rounds)}' for c in rows if c.rounds < 1)}), "
              f"the three programs of a case taken in turn, and of {args.memory_rounds} runs "
              f"(memory); system calls and instructions of one run (instructions shown without "
              f"a target).\n")
        print_main_table(rows, figures)
        print("## System calls by kind (floor / design floor / mirzel; bold: beyond the design)\n")
        print_kinds(rows, figures)
        print("## Scaling and the failure run\n")
        print_scaling(figures, profiles)
        print("## The sysop tools\n")
        print(f"Medians of {rounds_of(args)} runs, the programs of a row taken in turn, and of "
              f"{args.memory_rounds} (memory); system calls and instructions of one run.\n")
        print_tools(measure_tools(args, helper, tools(args, root)))
        print("## What each optimisation saves\n")
        print("Each row is mirzel against a build of the same tree with that one optimisation "
              "taken out (bench/undo.py), on the case it is for, the two taken in turn in the same "
              "rounds: medians, the median of the rounds' ratios (without / with) and the lower "
              "end of its 95 % interval (sign test). A saving shows in wall or CPU time when that "
              "end is above 1, in system calls when there are fewer, in memory from 32 KB.\n")
        print_shares(measure_variants(args, helper, rows, root))
        print("## Where mirzel's instructions go\n")
        for key in ("examples", "eleven"):
            print(f"### {next(c.label for c in rows if c.key == key)}\n")
            print_where(profiles[key, "mirzel"], profiles[key, "floor"], args.top)
        print("## Where the memory goes (examples/)\n")
        print_maps(helper, [(paths[who], dirs["examples"][who]) for who in WHO])
    except subprocess.TimeoutExpired as e:
        verdict(False, f"{e.cmd[0]} ran for more than {STEP_TIMEOUT} s")
    finally:
        shutil.rmtree(root)
    if failures:
        print("Failed: " + "; ".join(failures))
        return 1
    print("Every verdict ok.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
