#!/usr/bin/env python3
"""The mirzel benchmark: mirzel against the floor, a small static C program
(bench/floor.c) that does the same file work and writes the same bytes.

For every case both programs run in directories of their own built alike;
their bulletins, console bytes and exit statuses must agree before anything
is timed. Then, per case and program: median wall and CPU time of many runs
taken in turn, instructions of the whole process (callgrind), peak memory
(VmHWM at exit) and system calls by kind (strace). Prints Markdown (bench/
README.md holds one run) and exits 1 when a verdict fails; bench/run.sh
builds the programs and calls this.
"""

import argparse
import collections
import os
import re
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile

CRLF = b"\r\n"
FIRST_LINE = b"Mail run complete Mon Dec 21 02:15:07 2026"  # 42 bytes
NETS = 11
PASSES = 2  # the cases other than examples/ are style A
STEP_TIMEOUT = 600  # seconds for one strace, callgrind or timing invocation
# Every measured process gets this environment and no other, so that the
# start-up code that scans it costs both programs the same from run to run.
ENV = {"PATH": "/usr/bin:/bin"}

failures = []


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

Case = collections.namedtuple("Case", "key label build targets")
# Targets: the largest ratio to the floor that passes, per figure.
NEAR = {"wall": 1.1, "cpu": 1.1, "memory": 1.1}


def cases(examples_dir):
    return [
        Case("examples", "examples/ (style A, 4 networks)", examples(examples_dir),
             dict(NEAR, instructions=2.0)),
        Case("eleven", "11 networks, 4 KB logs, first line at byte 3,000",
             lambda d: eleven(d, AT_3000 + filler(4096 - len(AT_3000))),
             dict(NEAR, instructions=1.5)),
        Case("log1k", "11 networks, 1 KB logs, first line at the start",
             lambda d: eleven(d, LOG_1K), {}),
        Case("log1g", "11 networks, 1 GB sparse logs, first line at the start",
             lambda d: eleven(d, LOG_1K, size=1 << 30), {}),
        Case("line1k", "11 networks, first line 1,024 bytes",
             lambda d: eleven(d, line_of(1024) + CRLF), {"instructions": 1.5}),
        Case("line8k", "11 networks, first line 8,192 bytes",
             lambda d: eleven(d, line_of(8192) + CRLF), {"instructions": 1.5}),
        Case("line32k", "11 networks, first line 32,767 bytes",
             lambda d: eleven(d, line_of(32767) + CRLF), {"instructions": 1.5}),
        Case("empty1k", "11 networks, 1,000 empty lines before the first",
             lambda d: eleven(d, CRLF * 1000 + FIRST_LINE + CRLF), {}),
        Case("empty10k", "11 networks, 10,000 empty lines before the first",
             lambda d: eleven(d, CRLF * 10000 + FIRST_LINE + CRLF), {}),
        Case("failure", "a failure run: `eleven` with its 6th log missing",
             lambda d: eleven(d, AT_3000 + filler(4096 - len(AT_3000)), missing=5), {}),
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
STAT_CALLS = {"newfstatat", "stat", "lstat", "statx", "fstatat64"}


def table_logs(d):
    """The distinct log paths of the MIRZEL.CFG in `d`."""
    with open(os.path.join(d, "MIRZEL.CFG"), "rb") as f:
        lines = f.read().split(b"\r\n")
    # Nine header lines, five a record, and what follows the last CR LF.
    return {lines[10 + 5 * k] for k in range((len(lines) - 9) // 5)}


def syscalls(program, d):
    """The system calls of one run: a Counter by kind (an open of /dev/tty,
    the screen clear, is a kind of its own), and the opens for reading made
    and of those the ones that found no file (both meant for the floor's
    trace, which opens nothing but its inputs and bulletins)."""
    out = os.path.join(d, "..", "strace.out")
    run(["strace", "-o", out, program], d, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    kinds = collections.Counter()
    reads = missing = 0
    bulletins = []
    with open(out, encoding="latin-1") as f:
        for line in f:
            m = CALL.match(line)
            if not m:
                continue
            kind = m.group(1)
            if kind in ("open", "openat"):
                path = re.search(r'"([^"]*)"', m.group(2))
                if '"/dev/tty"' in m.group(2):
                    kind += " /dev/tty"
                elif "O_RDONLY" in m.group(2):
                    reads += 1
                    missing += "ENOENT" in line
                elif "O_WRONLY" in m.group(2) and path:
                    bulletins.append(path.group(1))
            if kind == "writev":
                kind = "write"  # a console line, text and CR LF in one call
            kinds[kind] += 1
    os.remove(out)
    # The check that no bulletin replaces an input: a stat of each bulletin
    # before its open and, when one is already there, one of the
    # configuration file and of each distinct log the table names, once a
    # run (a failure run names logs it never reaches).
    same_file = len(bulletins) + 1 + len(table_logs(d))
    return kinds, reads, missing, same_file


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
    p = run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", *extra, program], d,
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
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
            (kb, _), = measure(helper, "hwm", d, program)
            got[i].append(kb)
    return [statistics.median(g) for g in got]


def memory_maps(helper, program, d):
    """Resident KB at the exit by mapping: {"perms what": KB}, the program's
    own file named "(program)"."""
    got = collections.Counter()
    for line in run([helper, "maps", d, program], stdout=subprocess.PIPE, check=True,
                    text=True).stdout.splitlines():
        kb, perms, what = line.split(" ", 2)
        if perms != "-":
            what = "(program)" if what == program else os.path.basename(what)
            got[f"{what} {perms}"] += int(kb)
    return got


def times(helper, programs, rounds):
    """Median wall and CPU time (ms) of each (program, directory), every
    round taking each in turn so a drift of the machine hits them alike."""
    args = [a for program, d in programs for a in (d, program)]
    wall = [[] for _ in programs]
    cpu = [[] for _ in programs]
    for i, w, c, _ in measure(helper, "time", str(rounds), *args):
        wall[i].append(w / 1e6)
        cpu[i].append(c / 1e6)
    return [(statistics.median(w), statistics.median(c)) for w, c in zip(wall, cpu)]


# ---------------------------------------------------------------------------
# Verdicts on the system calls. mirzel may make, beyond the floor's calls,
# only what its design asks for: a stat before each open for reading (and
# one of the directory when the file is missing, to tell "File not found"
# from "Path not found"), a stat of each bulletin before its open and, when
# one exists, of each input once a run (no bulletin may replace an input),
# the signal set-up and its restore, the tests of
# the terminal and of descriptors 0 to 2, and the open of /dev/tty for the
# screen clear.

DESIGN = {"rt_sigaction": "signal set-up and restore",
          "rt_sigprocmask": "signal set-up and restore",
          "ioctl": "terminal tests", "fcntl": "descriptors 0 to 2 open?",
          "poll": "descriptors 0 to 2 open?",
          "openat /dev/tty": "screen clear", "open /dev/tty": "screen clear"}


def beyond_design(floor_calls, mirzel_calls):
    """(calls the design allows beyond the floor's, {kind: calls beyond it})."""
    fk, reads, missing, same_file = floor_calls
    mk = mirzel_calls[0]
    allowed = 0
    excess = {}
    stats_allowed = reads + missing + same_file
    for kind in sorted(set(fk) | set(mk)):
        extra = mk[kind] - fk[kind]
        if extra <= 0:
            continue
        if kind in DESIGN:
            allowed += extra
        elif kind in STAT_CALLS:
            ok = min(extra, stats_allowed)
            stats_allowed -= ok
            allowed += ok
            if extra > ok:
                excess[kind] = extra - ok
        else:
            excess[kind] = extra
    return allowed, excess


# ---------------------------------------------------------------------------
# The report.


def ratio(m, f):
    return m / f if f else float("inf")


def print_main_table(rows, figures):
    print("| case | figure | floor | mirzel | ratio | target | verdict |")
    print("|---|---|---|---|---|---|---|")
    for case in rows:
        fig = figures[case.key]
        first = True
        for name, label, fmt in (("wall", "wall time, ms", "{:.3f}"),
                                 ("cpu", "CPU (user + system), ms", "{:.3f}"),
                                 ("instructions", "instructions", "{:,}"),
                                 ("memory", "peak memory (VmHWM), KB", "{:,.0f}"),
                                 ("syscalls", "system calls", "{:,}")):
            f, m = fig["floor"][name], fig["mirzel"][name]
            r = ratio(m, f)
            if name == "syscalls":
                allowed, excess = fig["design"]
                target = f"floor + {allowed} by design"
                beyond = ", ".join(f"{k} +{v}" for k, v in excess.items())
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
            print(f"| {head} | {label} | {fmt.format(f)} | {fmt.format(m)} | {r:.2f} | "
                  f"{target} | {v} |")
            first = False
    print()


def print_kinds(rows, figures):
    kinds = sorted({k for case in rows for who in ("floor", "mirzel")
                    for k in figures[case.key][who + "_calls"][0]})
    print("| kind | " + " | ".join(case.key for case in rows) + " | allowed beyond the floor |")
    print("|---" * (len(rows) + 2) + "|")
    for kind in kinds:
        cells = []
        for case in rows:
            fig = figures[case.key]
            f, m = fig["floor_calls"][0][kind], fig["mirzel_calls"][0][kind]
            cell = f"{f} / {m}"
            cells.append(f"**{cell}**" if kind in fig["design"][1] else cell)
        why = DESIGN.get(kind) or ("one before each open for reading; the bulletin and "
                                   "input checks" if kind in STAT_CALLS else "")
        print(f"| {kind} | " + " | ".join(cells) + f" | {why} |")
    print()


def print_scaling(figures):
    ins = {k: figures[k]["mirzel"]["instructions"] for k in figures}
    fins = {k: figures[k]["floor"]["instructions"] for k in figures}
    calls = {k: figures[k]["mirzel_calls"][0] for k in figures}
    reads = PASSES * NETS  # every log is read once per pass
    short_line = len(FIRST_LINE)
    print("Instructions above the 1 KB-log case, per byte of first line or per empty line "
          f"read ({reads} log reads a run):\n")
    print("| case | mirzel | floor |")
    print("|---|---|---|")
    per = {}
    for key, label, units in (("line1k", "per byte, first line 1,024 bytes", 1024 - short_line),
                              ("line8k", "per byte, first line 8,192 bytes", 8192 - short_line),
                              ("line32k", "per byte, first line 32,767 bytes",
                               32767 - short_line),
                              ("empty1k", "per line, 1,000 empty lines", 1000),
                              ("empty10k", "per line, 10,000 empty lines", 10000)):
        per[key] = (ins[key] - ins["log1k"]) / (reads * units)
        floor_per = (fins[key] - fins["log1k"]) / (reads * units)
        print(f"| {label} | {per[key]:.2f} | {floor_per:.2f} |")
    print()
    g = per["line32k"] / per["line1k"]
    print(f"- long lines: per byte, the 32,767-byte line costs x{g:.3f} what the 1 KB line does "
          f"(within 10 %): {verdict(g <= 1.10, 'reading a long line costs more than linear')}")
    g = per["empty10k"] / per["empty1k"]
    print(f"- empty lines: per line, 10,000 cost x{g:.3f} what 1,000 do (within 10 %): "
          f"{verdict(g <= 1.10, 'reading empty lines costs more than linear')}")
    g = ins["log1g"] / ins["log1k"]
    same = calls["log1g"] == calls["log1k"]
    print(f"- 1 GB logs against 1 KB logs: instructions x{g:.4f} (within 1 %), the same system "
          f"calls of each kind: {'yes' if same else 'no'}: "
          f"{verdict(g <= 1.01 and same, 'a 1 GB log costs more than a 1 KB one')}")
    # The work of a failure is what it read and wrote before it, plus the
    # report; so it must not cost more than the whole normal run does.
    # Memory is shown, not judged: the first exception pages in the
    # unwinder and its tables, which a run that throws nothing never touches.
    fail, normal = figures["failure"]["mirzel"], figures["eleven"]["mirzel"]
    ok = (fail["instructions"] <= normal["instructions"] and
          fail["syscalls"] <= normal["syscalls"])
    print(f"- the failure run against the normal run of the same 11 networks: instructions "
          f"x{ratio(fail['instructions'], normal['instructions']):.3f}, system calls "
          f"x{ratio(fail['syscalls'], normal['syscalls']):.3f} (no more than the normal run): "
          f"{verdict(ok, 'the failure run costs more than a normal run')}; peak memory "
          f"x{ratio(fail['memory'], normal['memory']):.3f}, CPU "
          f"x{ratio(fail['cpu'], normal['cpu']):.2f}\n")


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
    print(f"- inclusive: the line reader (read_line and below) {below('mirzel::read_line'):,}, "
          f"the interrupt checks {below('mirzel::check_break'):,}, malloc and free and what "
          f"they call {alloc_cost:,}.")
    print(f"- allocations (malloc, calloc, realloc): {allocs} (the floor: {floor_allocs}, all "
          f"in libc's start-up); operator new {profile.calls['operator new(unsigned long)']}; "
          f"check_break {profile.calls['mirzel::check_break(mirzel::RunState&, mirzel::Step)']} "
          f"calls.")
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


def print_maps(helper, floor, mirzel, dirs):
    f, m = memory_maps(helper, floor, dirs[0]), memory_maps(helper, mirzel, dirs[1])
    print("Resident memory at the exit by mapping, one run each (file pages count as soon as "
          "they are mapped, and the kernel maps those around each page touched):\n")
    print("| mapping | floor KB | mirzel KB |")
    print("|---|---|---|")
    for key in sorted(set(f) | set(m), key=lambda k: -max(f[k], m[k])):
        print(f"| {key} | {f[key]:,} | {m[key]:,} |")
    print(f"| all | {sum(f.values()):,} | {sum(m.values()):,} |\n")


def print_checks(mirzel, no_checks, d):
    toggle = ["--toggle-collect=mirzel::run_program*"]
    on, off = callgrind(mirzel, d, toggle), callgrind(no_checks, d, toggle)
    checks = on.calls["mirzel::check_break(mirzel::RunState&, mirzel::Step)"]
    diff = on.total - off.total
    print("| build | instructions in the run (run_program and below) | checks |")
    print("|---|---|---|")
    print(f"| checks on | {on.total:,} | {checks} |")
    print(f"| checks compiled out | {off.total:,} | |\n")
    if checks:
        per = diff / checks
        print(f"- the checks cost {diff:,} instructions, {per:.1f} a check, "
              f"{100.0 * diff / on.total:.1f} % of the run: "
              f"{verdict(per <= 32, 'an interrupt check costs more than a flag test')}\n")
    else:
        print("- no call of check_break was seen (inlined?): no per-check figure\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--floor", required=True, help="the floor, built static")
    ap.add_argument("--mirzel", required=True, help="mirzel as installed")
    ap.add_argument("--no-checks", help="mirzel with the interrupt checks compiled out")
    ap.add_argument("--measure", required=True, help="bench/measure.c, built")
    ap.add_argument("--examples", required=True)
    ap.add_argument("--rounds", type=int, default=501, help="timed runs of each program and case")
    ap.add_argument("--memory-rounds", type=int, default=21, help="VmHWM readings of each")
    ap.add_argument("--top", type=int, default=15, help="functions listed per profile")
    args = ap.parse_args()
    floor, mirzel, helper = (os.path.realpath(p) for p in (args.floor, args.mirzel, args.measure))

    # A SIGTERM unwinds like Ctrl+C, so the children and the files go too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    root = tempfile.mkdtemp(prefix="mirzel-bench-")
    try:
        rows = cases(args.examples)
        dirs = {}
        for case in rows:
            dirs[case.key] = []
            for who in ("floor", "mirzel"):
                d = os.path.join(root, case.key, who)
                os.makedirs(d)
                case.build(d)
                dirs[case.key].append(d)
        print(f"mirzel: {mirzel} ({link_of(mirzel)}); floor: {floor} ({link_of(floor)}).\n")

        bad = {case.key: same_outputs(floor, mirzel, dirs[case.key]) for case in rows}
        if any(bad.values()):
            for key, what in bad.items():
                for w in what:
                    print(f"- {key}: the floor and mirzel differ: {w}")
            print("\nThe outputs differ, so nothing was timed.")
            return 1
        print("Bulletins, console bytes and exit status: the same from both programs in every "
              "case.\n")

        figures, profiles = {}, {}
        pairs = []
        for case in rows:
            fig = figures[case.key] = {"floor": {}, "mirzel": {}}
            for who, program, d in (("floor", floor, dirs[case.key][0]),
                                    ("mirzel", mirzel, dirs[case.key][1])):
                calls = syscalls(program, d)
                profile = callgrind(program, d)
                profiles[case.key, who] = profile
                fig[who + "_calls"] = calls
                fig[who]["syscalls"] = sum(calls[0].values())
                fig[who]["instructions"] = profile.total
                pairs.append((case.key, who, program, d))
            fig["design"] = beyond_design(fig["floor_calls"], fig["mirzel_calls"])
        programs = [(program, d) for _, _, program, d in pairs]
        for (key, who, _, _), kb in zip(pairs, peak_memory(helper, programs, args.memory_rounds)):
            figures[key][who]["memory"] = kb
        for (key, who, _, _), (w, c) in zip(pairs, times(helper, programs, args.rounds)):
            figures[key][who]["wall"] = w
            figures[key][who]["cpu"] = c

        print(f"## Against the floor\n\nMedians of {args.rounds} runs of each program and case, "
              f"all taken in turn (time), and of {args.memory_rounds} (memory); instructions "
              f"and system calls of one run.\n")
        print_main_table(rows, figures)
        print("## System calls by kind (floor / mirzel; bold: beyond the design)\n")
        print_kinds(rows, figures)
        print("## Scaling and the failure run\n")
        print_scaling(figures)
        print("## Where mirzel's instructions go\n")
        for key in ("examples", "eleven"):
            print(f"### {next(c.label for c in rows if c.key == key)}\n")
            print_where(profiles[key, "mirzel"], profiles[key, "floor"], args.top)
        print("## Where the memory goes (examples/)\n")
        print_maps(helper, floor, mirzel, dirs["examples"])
        if args.no_checks:
            print("## Cost of the interrupt checks (callgrind, examples/)\n")
            print_checks(mirzel, os.path.realpath(args.no_checks), dirs["examples"][1])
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
