#!/usr/bin/env python3
"""The mirzel benchmark: system calls of a run against the least it must
make, the cost of long and large inputs, time and peak memory against a
process that writes the same bytes, and the cost of the interrupt checks.

Prints Markdown tables (bench/README.md holds one run of them) and exits 1
when a verdict fails. bench/run.sh builds the binaries and calls this.
"""

import argparse
import json
import math
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile

BLOCK = 512  # the line reader's block
OUT_BUFFER = 4096  # the bulletin file's buffer
CR, LF, NUL, END_MARK = 0x0D, 0x0A, 0x00, 0x1A
CRLF = b"\r\n"
FIRST_LINE = b"Mail run complete Mon Dec 21 02:15:07 2026"
MAX_TEXT = 32767

failures = []


def verdict(ok, what):
    if not ok:
        failures.append(what)
    return "ok" if ok else "**FAIL**"


# ---------------------------------------------------------------------------
# What the reader must see. A model of the DOS line rules that tracks how far
# into a file a reader has to look and whether it meets the physical end; a
# short read is not taken as the end (a log may be growing), so meeting the
# end costs one read that returns nothing.


class ReaderModel:
    def __init__(self, data):
        self.data = data
        self.pos = 0
        self.seen = 0  # bytes examined, from the start
        self.met_end = False
        self.over = False

    def take(self):
        if self.over:
            return None
        if self.pos == len(self.data):
            self.met_end = True
            self.over = True
            return None
        b = self.data[self.pos]
        self.pos += 1
        self.seen = max(self.seen, self.pos)
        if b == END_MARK:
            self.pos -= 1
            self.over = True
            return None
        return b

    def read_line(self):
        b = self.take()
        if b is None:
            raise ValueError("input past end")
        line = bytearray()
        after_lf = False
        while b is not None:
            if b == NUL:
                after_lf = False
            elif b == CR and not after_lf:
                nxt = self.take()
                if nxt is not None and nxt != LF:
                    self.pos -= 1
                return bytes(line)
            else:
                line.append(b)
                after_lf = b == LF
            b = self.take()
        return bytes(line)

    def at_end(self):
        if self.take() is None:
            return True
        self.pos -= 1
        return False

    def reads(self):
        return math.ceil(self.seen / BLOCK) + (1 if self.met_end else 0)


def config_model(data):
    """(reads the config needs, header lines, [(name, log path, kind)])."""
    r = ReaderModel(data)
    header = [r.read_line() for _ in range(9)]
    nets = []
    while not r.at_end():
        rec = [r.read_line() for _ in range(5)]
        nets.append((rec[0], rec[1], rec[2]))
    return r.reads(), header, nets


def log_reads(data):
    r = ReaderModel(data)
    while r.read_line() == b"":
        pass
    return r.reads()


def native(path_bytes):
    return path_bytes.decode("latin-1").replace("\\", "/")


def least_calls(run_dir):
    """The least system calls per file for the configuration in run_dir:
    {relative name: {"opens", "reads", "writes", "closes"}}."""
    with open(os.path.join(run_dir, "MIRZEL.CFG"), "rb") as f:
        cfg_reads, header, nets = config_model(f.read())
    least = {"MIRZEL.CFG": {"opens": 1, "reads": cfg_reads, "writes": 0, "closes": 1,
                            "bulletin": False}}
    passes = 2 if header[5].upper() == b"A" else 1
    for _, log, _ in nets:
        name = os.path.normpath(native(log))
        with open(os.path.join(run_dir, name), "rb") as f:
            # The first non-empty line lies well inside this much of any
            # log here; a sparse gigabyte is not loaded whole.
            n = log_reads(f.read(32 << 20))
        e = least.setdefault(name, {"opens": 0, "reads": 0, "writes": 0, "closes": 0,
                                    "bulletin": False})
        e["opens"] += passes
        e["reads"] += passes * n
        e["closes"] += passes
    bulletins = [header[6]] + ([header[7]] if passes == 2 else [])
    for b in bulletins:
        name = os.path.normpath(native(b))
        size = os.path.getsize(os.path.join(run_dir, name))
        least[name] = {"opens": 1, "reads": 0, "writes": math.ceil(size / OUT_BUFFER), "closes": 1,
                       "bulletin": True}
    return least


# ---------------------------------------------------------------------------
# Running things. Every child gets a new session, so it has no controlling
# terminal and the run's screen clear cannot reach the terminal of whoever
# runs the benchmark.


STEP_TIMEOUT = 120  # seconds for one measured command, strace or valgrind included


def quiet(cmd, cwd, **kw):
    # On a time-out or an interrupt, subprocess.run kills the child first.
    return subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, start_new_session=True,
                          timeout=STEP_TIMEOUT, **kw)


CALL = re.compile(r"^(\w+)\((.*)\)\s+=\s+(-?\d+)")
FD_ARG = re.compile(r"^(\d+)<([^>]*)>")
PATH_ARG = re.compile(r'^(?:AT_FDCWD(?:<[^>]*>)?, )?"([^"]*)"')


def strace_run(binary, run_dir):
    """Runs binary under strace in run_dir; per file the calls it made:
    {name: {"opens", "stats", "reads": [sizes], "writes": [sizes], "closes",
    "other"}}, with "console" for fd 1 and "(process)" for the rest."""
    out = os.path.join(run_dir, "..", "strace.out")
    quiet(["strace", "-y", "-s", "0", "-o", out, binary], run_dir)
    real_dir = os.path.realpath(run_dir)
    files = {}

    def entry(name):
        return files.setdefault(name, {"opens": 0, "stats": 0, "reads": [], "writes": [],
                                       "closes": 0, "other": {}})

    with open(out, encoding="latin-1") as f:
        lines = f.read().splitlines()
    os.remove(out)
    started = False
    for line in lines:
        m = CALL.match(line)
        if not m:
            continue
        call, args, result = m.group(1), m.group(2), int(m.group(3))
        name = "(process)"
        fd = FD_ARG.match(args)
        path = PATH_ARG.match(args)
        if fd:
            if fd.group(1) == "1":
                name = "console"
            elif fd.group(2).startswith(real_dir + "/"):
                name = os.path.relpath(fd.group(2), real_dir)
        elif path and call in ("openat", "open", "newfstatat", "stat", "lstat", "statx", "access"):
            p = os.path.normpath(os.path.join(real_dir, path.group(1)))
            if p.startswith(real_dir + "/"):
                name = os.path.relpath(p, real_dir)
        if name == "MIRZEL.CFG":
            started = True
        if name == "(process)":
            # The loader's and libc's start-up, the signal set-up, the
            # terminal tests and the clear of the screen.
            key = "start-up (loader, libc)" if not started and call not in (
                "fcntl", "rt_sigaction", "ioctl") and "/dev/tty" not in args else call
            if "/dev/tty" in args:
                key = "open /dev/tty"
        e = entry(name)
        if name == "(process)":
            e["other"][key] = e["other"].get(key, 0) + 1
        elif call in ("openat", "open"):
            e["opens"] += 1
        elif call in ("newfstatat", "stat", "lstat", "statx", "fstat"):
            e["stats"] += 1
        elif call in ("read", "pread64"):
            e["reads"].append(result)
        elif call in ("write", "pwrite64"):
            e["writes"].append(result)
        elif call == "close":
            e["closes"] += 1
        else:
            e["other"][call] = e["other"].get(call, 0) + 1
    return files


def sizes(values, limit=6):
    if not values:
        return "0"
    shown = ", ".join(str(v) for v in values[:limit])
    if len(values) > limit:
        shown += f", ... ({sum(values)} bytes)"
    return f"{len(values)} ({shown})"


def calls_on(e):
    return e["opens"] + e["stats"] + len(e["reads"]) + len(e["writes"]) + e["closes"] + sum(
        e["other"].values())


def hyperfine(commands, cwd, runs, warmup):
    out = os.path.join(cwd, "..", "hyperfine.json")
    quiet(["hyperfine", "-N", "--style", "none", "-w", str(warmup), "-r", str(runs),
           "--export-json", out] + commands, cwd, check=True)
    with open(out) as f:
        results = json.load(f)["results"]
    os.remove(out)
    return [r["median"] * 1000.0 for r in results]


def peak_rss(commands, cwd, rounds):
    """Median peak resident memory (KB) of each command, the commands taken
    in turn round by round so a drift of the machine hits them alike."""
    got = [[] for _ in commands]
    for _ in range(rounds):
        for i, cmd in enumerate(commands):
            p = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd.split(), cwd=cwd,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, start_new_session=True, text=True,
                               timeout=STEP_TIMEOUT)
            got[i].append(int(p.stderr.strip().splitlines()[-1]))
    return [statistics.median(g) for g in got]


def instructions(binary, cwd):
    """(whole process, inside run_program, check_break calls) by callgrind."""
    out = os.path.join(cwd, "..", "callgrind.out")
    totals = []
    for extra in ([], ["--toggle-collect=mirzel::run_program*"]):
        quiet(["valgrind", "--tool=callgrind", "--compress-strings=no", "--compress-pos=no",
               f"--callgrind-out-file={out}"] + extra + [binary], cwd, check=True)
        checks = 0
        total = 0
        with open(out, encoding="latin-1") as f:
            counting = False
            for line in f:
                if line.startswith("summary:"):
                    total = int(line.split()[1])
                elif line.startswith("cfn="):
                    counting = "mirzel::check_break(" in line
                elif counting and line.startswith("calls="):
                    checks += int(line[6:].split()[0])
                    counting = False
        os.remove(out)
        totals.append((total, checks))
    return totals[0][0], totals[1][0], totals[1][1]


# ---------------------------------------------------------------------------
# Inputs.


def write_cfg(run_dir, style, nets, free=b"", top=b"top", bottom=b"bottom"):
    lines = [free, free, free, top, bottom, style, b"NETSTAT.TXT", b"NETSTAT.ANS", free]
    for name, log, kind in nets:
        lines += [name, log, kind, free, free]
    with open(os.path.join(run_dir, "MIRZEL.CFG"), "wb") as f:
        f.write(b"".join(l + CRLF for l in lines))


def one_log_case(run_dir, log_bytes, size=None):
    write_cfg(run_dir, b"I", [(b"Harbor Net", b"NET.LOG", b"P")])
    path = os.path.join(run_dir, "NET.LOG")
    with open(path, "wb") as f:
        f.write(log_bytes)
        if size is not None:
            f.truncate(size)  # sparse: the rest holds no blocks on the disk
    return path


def filler(n):
    body = (b"x" * 62 + CRLF) * (n // 64 + 1)
    return body[:n]


def long_line_case(run_dir, length):
    """Style A, eleven networks, every free line and both texts `length`
    bytes, each log's first line `length` bytes."""
    text = bytes((ord("a") + i % 26) for i in range(length))
    nets = []
    for i in range(11):
        log = f"LOG{i:02d}.LOG".encode()
        with open(os.path.join(run_dir, log.decode()), "wb") as f:
            f.write(text + CRLF)
        nets.append((f"Net {i}".encode(), log, b"PR"[i % 2:i % 2 + 1]))
    write_cfg(run_dir, b"A", nets, free=text, top=text, bottom=text)
    return os.path.join(run_dir, "MIRZEL.CFG")


# ---------------------------------------------------------------------------
# The sections.


def section_syscalls(binary, run_dir):
    print("## System calls of a full style A run of examples/\n")
    files = strace_run(binary, run_dir)
    least = least_calls(run_dir)
    print("| file | opens | stats | reads (bytes each) | writes (bytes each) | closes | "
          "calls | least: opens, reads, writes, closes | least calls |")
    print("|---|---|---|---|---|---|---|---|---|")
    total = total_least = stats = 0
    for name in sorted(least):
        e = files.get(name, {"opens": 0, "stats": 0, "reads": [], "writes": [], "closes": 0,
                             "other": {}})
        lst = least[name]
        n = calls_on(e)
        n_least = lst["opens"] + lst["reads"] + lst["writes"] + lst["closes"]
        total += n
        total_least += n_least
        stats += e["stats"]
        print(f"| {name} | {e['opens']} | {e['stats']} | {sizes(e['reads'])} | "
              f"{sizes(e['writes'])} | {e['closes']} | {n} | {lst['opens']}, {lst['reads']}, "
              f"{lst['writes']}, {lst['closes']} | {n_least} |")
    inputs_opened = sum(least[n]["opens"] for n in least if not least[n]["bulletin"])
    over = total - total_least
    ok = over == inputs_opened and stats == inputs_opened
    print(f"| **all files** | | | | | | {total} | | {total_least} |\n")
    print(f"Overhead on the files: {over} calls = one stat before each of the {inputs_opened} "
          f"opens for reading (the check that refuses character devices): "
          f"{verdict(ok, 'system calls on the files exceed the least plus one stat per input')}\n")
    con = files.get("console", {"writes": [], "other": {}})
    also = ", ".join(f"{k} {v}" for k, v in sorted(con["other"].items()))
    also = f"; besides, {also} (is it open, is it a terminal)" if also else ""
    print(f"Console (standard output): {len(con['writes'])} writes of {sum(con['writes'])} "
          f"bytes, one per console line, so each line shows as soon as it is due{also}.\n")
    proc = files.get("(process)", {"other": {}})["other"]
    print("Other calls of the process: " + ", ".join(
        f"{k} {v}" for k, v in sorted(proc.items(), key=lambda kv: -kv[1])) +
        f"; {sum(proc.values())} in all.\n")
    strays = [n for n in files if n not in least and n not in ("console", "(process)")]
    print(f"Files touched outside the configuration: {', '.join(strays) or 'none'}: "
          f"{verdict(not strays, 'files touched outside the configuration')}\n")


def cpu_times(binary, run_dirs, rounds):
    """Median CPU time (user + system, ms) of a run in each directory, the
    directories taken in turn round by round: CPU time and the interleaving
    keep the load of a shared machine out of the comparison."""
    got = [[] for _ in run_dirs]
    for _ in range(rounds):
        for i, d in enumerate(run_dirs):
            p = subprocess.Popen([binary], cwd=d, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 start_new_session=True)
            try:
                # Each case ran under the time-outs of strace and callgrind
                # already, so this wait is bounded.
                _, status, usage = os.wait4(p.pid, 0)
            except BaseException:
                p.kill()
                raise
            p.returncode = status
            got[i].append((usage.ru_utime + usage.ru_stime) * 1000.0)
    return [statistics.median(g) for g in got]


def section_scaling(binary, root, runs):
    print("## Scaling\n")
    print("| case | input | reads of it (least) | bulletin writes (least) | median CPU ms | "
          "instructions in the run | per byte read |")
    print("|---|---|---|---|---|---|---|")
    rows = {}
    cases = [
        ("log 1 KB, line at the start", lambda d: one_log_case(
            d, FIRST_LINE + CRLF + filler(1024 - len(FIRST_LINE) - 2))),
        ("log 1 GB (sparse), line at the start", lambda d: one_log_case(
            d, FIRST_LINE + CRLF + filler(1024 - len(FIRST_LINE) - 2), 1 << 30)),
        ("log of 100,000 empty lines, then the line", lambda d: one_log_case(
            d, CRLF * 100000 + FIRST_LINE + CRLF)),
        ("log of 1,000,000 empty lines, then the line", lambda d: one_log_case(
            d, CRLF * 1000000 + FIRST_LINE + CRLF)),
        ("config lines of 3,276 bytes", lambda d: long_line_case(d, 3276)),
        ("config lines of 32,767 bytes", lambda d: long_line_case(d, MAX_TEXT)),
    ]
    for label, make in cases:
        run_dir = os.path.join(tempfile.mkdtemp(dir=root), "run")
        os.mkdir(run_dir)
        path = make(run_dir)
        try:
            files = strace_run(binary, run_dir)
            least = least_calls(run_dir)
            _, inside, _ = instructions(binary, run_dir)
        except subprocess.TimeoutExpired:
            print(f"| {label} | | | | | over {STEP_TIMEOUT} s | |")
            verdict(False, label + " timed out")
            return
        name = os.path.relpath(path, run_dir)
        inputs = [n for n in least if not least[n]["bulletin"]]
        bulletins = [n for n in least if least[n]["bulletin"]]
        # What is read counts, not how long a file is (the sparse log).
        read_bytes = sum(sum(files.get(n, {"reads": []})["reads"]) for n in inputs)
        rows[label] = dict(
            dir=run_dir, size=os.path.getsize(path), inside=inside,
            reads=len(files.get(name, {"reads": []})["reads"]), least=least[name]["reads"],
            inputs_ok=all(len(files.get(n, {"reads": []})["reads"]) == least[n]["reads"]
                          for n in inputs),
            writes=sum(len(files.get(b, {"writes": []})["writes"]) for b in bulletins),
            least_writes=sum(least[b]["writes"] for b in bulletins),
            per_byte=inside / max(read_bytes, 1))
    for r, t in zip(rows.values(), cpu_times(binary, [r["dir"] for r in rows.values()], runs)):
        r["time"] = t
    for label, r in rows.items():
        print(f"| {label} | {r['size']:,} bytes | {r['reads']} ({r['least']}) | {r['writes']} "
              f"({r['least_writes']}) | {r['time']:.2f} | {r['inside']:,} | "
              f"{r['per_byte']:.1f} |")
    print()
    small, big = rows["log 1 KB, line at the start"], rows["log 1 GB (sparse), line at the start"]
    same = big["reads"] == small["reads"] and big["inside"] <= small["inside"] * 1.01
    print(f"- 1 GB log against 1 KB log: reads {big['reads']} and {small['reads']}, instructions "
          f"x{big['inside'] / small['inside']:.3f}, CPU time x{big['time'] / small['time']:.2f}: "
          f"{verdict(same, 'the 1 GB log costs more than the 1 KB one')}")
    for a, b, what in (("log of 100,000 empty lines, then the line",
                        "log of 1,000,000 empty lines, then the line", "empty lines"),
                       ("config lines of 3,276 bytes", "config lines of 32,767 bytes",
                        "long lines")):
        ra, rb = rows[a], rows[b]
        growth = rb["per_byte"] / ra["per_byte"]
        # Time above the smallest run, so the start of a process is left out.
        base = min(small["time"], big["time"])
        extra = (rb["time"] - base) / max(ra["time"] - base, 1e-3)
        print(f"- {what}: ten times the input; instructions per byte read x{growth:.2f} "
              f"(linear stays near 1, quadratic would be near 10); CPU time above the fastest "
              f"of the 1 KB and 1 GB runs x{extra:.1f} (linear is near 10): "
              f"{verdict(0.5 < growth < 1.5, what + ' cost more than linear')}")
    every = all(r["inputs_ok"] and r["writes"] == r["least_writes"] for r in rows.values())
    print(f"- every case reads each of its files and writes its bulletins no more than the least: "
          f"{verdict(every, 'a scaling case reads or writes more than the least')}\n")


def section_time_memory(binary, run_dir, runs, rounds):
    print("## Time and peak memory of a full run of examples/\n")
    os.makedirs(os.path.join(run_dir, "copy"), exist_ok=True)
    commands = [binary, "cp netstat.asc netstat.ans copy/", "true"]
    labels = ["mirzel (style A, 4 networks)", "cp of the two bulletins", "true"]
    times = hyperfine(commands, run_dir, runs, 20)
    rss = peak_rss(commands, run_dir, rounds)
    print(f"Medians of {runs} runs (time, hyperfine) and {rounds} runs (peak resident memory, "
          f"GNU time); ratios to the cp baseline and to true.\n")
    print("| command | median time ms | / cp | / true | median peak memory KB | / cp | / true |")
    print("|---|---|---|---|---|---|---|")
    for label, t, m in zip(labels, times, rss):
        print(f"| {label} | {t:.3f} | {t / times[1]:.2f} | {t / times[2]:.2f} | {m:.0f} | "
              f"{m / rss[1]:.2f} | {m / rss[2]:.2f} |")
    print()
    print(f"- time against cp: x{times[0] / times[1]:.2f}: "
          f"{verdict(times[0] <= 1.5 * times[1], 'time above 1.5 times the cp baseline')}")
    print(f"- peak memory against cp: x{rss[0] / rss[1]:.2f}: "
          f"{verdict(rss[0] <= 1.5 * rss[1], 'peak memory above 1.5 times the cp baseline')}\n")


def section_checks(binary, no_checks, run_dir):
    print("## Cost of the interrupt checks (callgrind, full run of examples/)\n")
    whole, inside, checks = instructions(binary, run_dir)
    whole_n, inside_n, _ = instructions(no_checks, run_dir)
    diff = inside - inside_n
    print("| build | instructions, whole process | instructions in the run | checks |")
    print("|---|---|---|---|")
    print(f"| checks on | {whole:,} | {inside:,} | {checks} |")
    print(f"| checks compiled out | {whole_n:,} | {inside_n:,} | {checks} |\n")
    per = diff / max(checks, 1)
    print(f"- the checks cost {diff:,} instructions, {per:.1f} a check, "
          f"{100.0 * diff / whole:.2f}% of the process and {100.0 * diff / inside:.1f}% of the "
          f"run: {verdict(per <= 32, 'an interrupt check costs more than a flag test')}\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--binary", required=True)
    ap.add_argument("--no-checks-binary", required=True)
    ap.add_argument("--examples", required=True)
    ap.add_argument("--runs", type=int, default=300, help="timed runs of the full run")
    ap.add_argument("--rounds", type=int, default=51, help="memory measurements of each")
    ap.add_argument("--case-runs", type=int, default=51, help="timed runs of a scaling case")
    args = ap.parse_args()
    binary = os.path.realpath(args.binary)
    no_checks = os.path.realpath(args.no_checks_binary)

    # A SIGTERM unwinds like Ctrl+C, so the children and the files go too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    root = tempfile.mkdtemp(prefix="mirzel-bench-")
    try:
        run_dir = os.path.join(root, "examples")
        shutil.copytree(args.examples, run_dir)
        for stale in ("netstat.asc", "netstat.ans"):
            if os.path.exists(os.path.join(run_dir, stale)):
                os.remove(os.path.join(run_dir, stale))
        section_syscalls(binary, run_dir)
        section_scaling(binary, root, args.case_runs)
        section_time_memory(binary, run_dir, args.runs, args.rounds)
        section_checks(binary, no_checks, run_dir)
    finally:
        shutil.rmtree(root)
    if failures:
        print("Failed: " + "; ".join(failures))
        return 1
    print("Every verdict ok.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
