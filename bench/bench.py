#!/usr/bin/env python3
"""The mirzel benchmark: mirzel against the floor, a small static C program
(bench/floor.c) that does the same file work and writes the same bytes, and
against the design floor, the same program built with -DDESIGN, which also
makes the system calls the design asks for and keeps the run's account.

For every case each program runs in a directory of its own built alike;
their bulletins, console bytes and exit statuses must agree before anything
is timed. Then, per case and program: median wall and CPU time of many runs
taken in turn, instructions of the whole process (callgrind), peak memory
(VmHWM at exit) and system calls by kind (strace). Then what each
optimisation that stays in mirzel saves, from the builds of bench/undo.py
that take one out each. Prints Markdown (bench/README.md holds one run) and
exits 1 when a verdict fails; bench/run.sh builds the programs and calls
this.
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

import undo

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


def syscalls(program, d):
    """The system calls of one run, a Counter by kind; an open of /dev/tty
    (the screen clear) is a kind of its own, and a writev (a console line,
    its text and CR LF in one call) counts as a write."""
    out = os.path.join(d, "..", "strace.out")
    run(["strace", "-o", out, program], d, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
            r = ratio(m, d)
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
    """Instructions in the line reader: read_line and what it calls."""
    return sum(c for f, c in profile.inclusive.items() if f.startswith("mirzel::read_line("))


def print_scaling(figures, profiles):
    ins = {k: figures[k]["mirzel"]["instructions"] for k in figures}
    fins = {k: figures[k]["floor"]["instructions"] for k in figures}
    rd = {k: reader(profiles[k, "mirzel"]) for k in figures}
    calls = {k: figures[k]["mirzel_calls"] for k in figures}
    reads = PASSES * NETS  # every log is read once per pass
    short_line = len(FIRST_LINE)
    print("Instructions above the 1 KB-log case, per byte of first line or per empty line "
          f"read ({reads} log reads a run): in mirzel's line reader (read_line and below), in the "
          "whole of mirzel's run, in the whole of the floor's:\n")
    print("| case | mirzel's reader | mirzel | floor |")
    print("|---|---|---|---|")
    per, per_run = {}, {}
    for key, label, units in (("line1k", "per byte, first line 1,024 bytes", 1024 - short_line),
                              ("line8k", "per byte, first line 8,192 bytes", 8192 - short_line),
                              ("line32k", "per byte, first line 32,767 bytes",
                               32767 - short_line),
                              ("empty1k", "per line, 1,000 empty lines", 1000),
                              ("empty10k", "per line, 10,000 empty lines", 10000)):
        per[key] = (rd[key] - rd["log1k"]) / (reads * units)
        per_run[key] = (ins[key] - ins["log1k"]) / (reads * units)
        floor_per = (fins[key] - fins["log1k"]) / (reads * units)
        print(f"| {label} | {per[key]:.2f} | {per_run[key]:.2f} | {floor_per:.2f} |")
    print()
    g = per["line32k"] / per["line1k"]
    print(f"- long lines: per byte, the reader takes x{g:.3f} for the 32,767-byte line what it "
          f"takes for the 1 KB line (within 10 %): "
          f"{verdict(g <= 1.10, 'reading a long line costs more than linear')}")
    g = per_run["line32k"] / per_run["line1k"]
    print(f"- the whole run, per byte: x{g:.3f} (within 25 %; the account's copy of each echoed "
          f"line is one memcpy, which callgrind counts at one instruction a byte once glibc "
          f"copies with rep movsb, past about 16 KB): "
          f"{verdict(g <= 1.25, 'a long line costs the run more than linear')}")
    g = per["empty10k"] / per["empty1k"]
    print(f"- empty lines: per line, 10,000 cost the reader x{g:.3f} what 1,000 do (within 10 %): "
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


# Both forms of the interrupt check, as callgrind names them.
CHECKS = ("mirzel::check_break(mirzel::RunContext&, mirzel::Step)",
          "mirzel::check_break(mirzel::RunContext&)")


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
    print(f"- inclusive: the line reader (read_line and below) {reader(profile):,}, "
          f"the interrupt checks {below('mirzel::check_break'):,}, malloc and free and what "
          f"they call {alloc_cost:,}.")
    print(f"- allocations (malloc, calloc, realloc): {allocs} (the floor: {floor_allocs}, all "
          f"in libc's start-up); operator new {profile.calls['operator new(unsigned long)']}; "
          f"interrupt checks {sum(profile.calls[c] for c in CHECKS)}.")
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


def print_checks(profiles):
    """The interrupt checks by callgrind's count of the function itself:
    its instructions and those of what it calls, divided by its calls. The
    call site's own two or three (the step loaded, the call) are the
    caller's and are not in it."""
    print("| case | checks | instructions in them | a check | share of the run |")
    print("|---|---|---|---|---|")
    worst = 0.0
    for key in ("examples", "eleven"):
        p = profiles[key, "mirzel"]
        n = sum(p.calls[c] for c in CHECKS)
        cost = sum(p.inclusive[c] for c in CHECKS)
        per = cost / n if n else float("inf")
        worst = max(worst, per)
        print(f"| `{key}` | {n:,} | {cost:,} | {per:.1f} | {100.0 * cost / p.total:.1f} % |")
    print()
    print(f"- the most a check costs, in instructions: {worst:.1f} (at most 32; a system call or a "
          f"device poll would cost hundreds): "
          f"{verdict(worst <= 32, 'an interrupt check costs more than a flag test')}\n")


def measure_variants(args, helper, rows, root):
    """The rows of the share table: each variant's figures on its cases."""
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
            bad = same_outputs(os.path.realpath(path), args.mirzel_path, (d, mine))
            if bad:
                verdict(False, f"{v.key} on {key}: the variant writes other bytes")
                table.append((v, key, None, "other bytes: " + "; ".join(bad)))
                continue
            program = os.path.realpath(path)
            got = {"instructions": callgrind(program, d).total,
                   "syscalls": sum(syscalls(program, d).values()),
                   "memory": peak_memory(helper, [(program, d)], args.memory_rounds)[0]}
            table.append((v, key, got, None))
    return table


def print_shares(table, figures):
    print("| optimisation | case | instructions with it / without | saved, share of the run "
          "without it | system calls with / without | peak memory KB with / without | shown |")
    print("|---|---|---|---|---|---|---|")
    for v, key, got, why in table:
        if got is None:
            print(f"| {v.label} (`{v.key}`) | {key or '–'} | – | – | – | – | **FAIL**: {why} |")
            continue
        m = figures[key]["mirzel"]
        saved = got["instructions"] - m["instructions"]
        calls = got["syscalls"] - m["syscalls"]
        kb = got["memory"] - m["memory"]
        # Instructions and system calls repeat exactly; peak memory moves by
        # a few pages from run to run, so less than 32 KB is not a share.
        shown = [w for w, ok in (("instructions", saved > 0), ("system calls", calls > 0),
                                 ("memory", kb >= 32)) if ok]
        print(f"| {v.label} (`{v.key}`) | `{key}` | {m['instructions']:,} / "
              f"{got['instructions']:,} | {saved:,}, {100.0 * saved / got['instructions']:.1f} % | "
              f"{m['syscalls']:,} / {got['syscalls']:,} | {m['memory']:,.0f} / "
              f"{got['memory']:,.0f} | {', '.join(shown) if shown else 'none'} |")
    print()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--floor", required=True, help="the floor, built static")
    ap.add_argument("--design-floor", required=True, help="the floor built with -DDESIGN")
    ap.add_argument("--mirzel", required=True, help="mirzel as installed")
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
    helper = os.path.realpath(args.measure)

    # A SIGTERM unwinds like Ctrl+C, so the children and the files go too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    root = tempfile.mkdtemp(prefix="mirzel-bench-")
    try:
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
        print(f"mirzel: {paths['mirzel']} ({link_of(paths['mirzel'])}); floor and design floor: "
              f"{paths['floor']}, {paths['design']} ({link_of(paths['floor'])}).\n")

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
                profile = callgrind(program, d)
                profiles[case.key, who] = profile
                fig[who + "_calls"] = calls
                fig[who]["syscalls"] = sum(calls.values())
                fig[who]["instructions"] = profile.total
                pairs.append((case.key, who, program, d))
        programs = [(program, d) for _, _, program, d in pairs]
        for (key, who, _, _), kb in zip(pairs, peak_memory(helper, programs, args.memory_rounds)):
            figures[key][who]["memory"] = kb
        for (key, who, _, _), (w, c) in zip(pairs, times(helper, programs, args.rounds)):
            figures[key][who]["wall"] = w
            figures[key][who]["cpu"] = c

        print(f"## Against the floors\n\nMedians of {args.rounds} runs of each program and case, "
              f"all taken in turn (time), and of {args.memory_rounds} (memory); instructions "
              f"and system calls of one run.\n")
        print_main_table(rows, figures)
        print("## System calls by kind (floor / design floor / mirzel; bold: beyond the design)\n")
        print_kinds(rows, figures)
        print("## Scaling and the failure run\n")
        print_scaling(figures, profiles)
        print("## The interrupt checks (callgrind)\n")
        print_checks(profiles)
        print("## What each optimisation saves (callgrind, strace, VmHWM)\n")
        print("Each row is mirzel against a build of the same tree with that one optimisation "
              "taken out (bench/undo.py), on the case it is for.\n")
        print_shares(measure_variants(args, helper, rows, root), figures)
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
