#!/usr/bin/env python3
"""The optimisations that stay in mirzel, each with the edit that takes it
out again, so that the bench can show what each one saves: a copy of the
tree with that one edit, built as the installed mirzel is.

    undo.py ROOT BUILD_DIR [CMAKE_FLAG ...]

copies the files git tracks in ROOT (as they are in the work tree) once
per variant below BUILD_DIR/undo/, applies the variant's edits, builds its
mirzel and prints one line per variant: "KEY PATH" for a program built, or
"KEY !WHY" when an edit no longer finds its text (the code moved on: the
edit must follow it) or the build failed. Nothing here is built into the
product; bench.py reads VARIANTS for the labels and the cases.
"""

import collections
import os
import shutil
import subprocess
import sys

# edits: (file, text as it stands in the product, text without the
# optimisation); each text must be found exactly once. cmake: flags for the
# variant's build. cases: the bench cases it is measured on.
Variant = collections.namedtuple("Variant", "key label cases edits cmake")

VARIANTS = [
    Variant("empty-line", "an empty CR LF line in a look at two bytes (the reader's inline case)",
            ("empty10k", "eleven"),
            [("src/input/line_reader.h",
              "    if (data_left_ && count_ - position_ >= 2 && buffer_[position_] == kCR &&",
              "    if (false && data_left_ && count_ - position_ >= 2 &&\n"
              "        buffer_[position_] == kCR &&")], ()),
    Variant("inline-reader", "the reader's empty-line case inline in its callers",
            ("empty10k", "eleven"),
            [("src/input/line_reader.h", "  LineResult read_line(const BlockSource& source) {",
              "  [[gnu::noinline]] LineResult read_line(const BlockSource& source) {")], ()),
    Variant("run-scan", "the 512-byte block reader takes a run of ordinary bytes with one append",
            ("line32k", "eleven"),
            [("src/input/line_reader.cc",
              "    if (!after_lf && is_ordinary(static_cast<char>(byte))) {",
              "    if (false) {")], ()),
    Variant("line-room", "a line past a block gets all the room a line can need at once",
            ("line8k", "line32k"),
            [("src/input/line_reader.cc",
              "    if (line_.size() + n > line_.capacity() && line_.size() + n > kBlockSize) {\n"
              "      line_.reserve(kMaxText);\n"
              "    }\n", "")], ()),
    Variant("line-kept", "the line buffer keeps its room from one file to the next",
            ("line1k", "line8k"),
            [("src/input/input_file.cc", "  ctx.line_room() = in.reader.give_up_room();\n", "")],
            ()),
    Variant("check-load", "an interrupt check is a plain load of the flag, with no call; the "
            "host is asked only when a signal has come", ("eleven", "empty10k"),
            [("src/state/run_context.h",
              "  void check_break() {\n    if (!host_.interrupt_requested()) return;\n",
              "  void check_break() {\n")], ()),
    Variant("writev", "a console line, its text and CR LF, in one writev", ("examples",),
            [("src/host/posix_console.cc",
              "  if (!bounded_ && !interrupt_pending()) {\n    struct iovec parts[2]",
              "  if (false) {\n    struct iovec parts[2]")], ()),
    Variant("one-poll", "one poll for the three standard descriptors", ("examples",),
            [("src/os/standard_descriptors.cc",
              "  if (::poll(standard, 3, 0) < 0) return errno;\n"
              "  for (int fd = 0; fd <= 2; ++fd) {\n"
              "    if ((standard[fd].revents & POLLNVAL) == 0) continue;",
              "  (void)standard;\n"
              "  for (int fd = 0; fd <= 2; ++fd) {\n"
              "    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;")], ()),
    Variant("set-and-read", "each disposition set and the old one read in the same call",
            ("examples",),
            [("src/host/posix_host.cc", "    if (::sigaction(s.signal, &act, &old) != 0) {",
              "    if (::sigaction(s.signal, nullptr, &old) != 0 ||\n"
              "        ::sigaction(s.signal, &act, nullptr) != 0) {")], ()),
    Variant("static-pie", "the installed mirzel linked static-pie", ("examples", "eleven"),
            [], ("-DMIRZEL_STATIC_PIE=OFF",)),
    Variant("gc-sections", "sections no run reaches left out of the link", ("examples",),
            [("CMakeLists.txt", "  target_link_options(${installed} PRIVATE -Wl,--gc-sections)\n",
              "")], ()),
    Variant("terminate", "no verbose terminate handler (and its demangler) in the link",
            ("examples",),
            [("CMakeLists.txt",
              "  target_link_options(${installed} PRIVATE\n"
              "                      -Wl,--defsym=_ZN9__gnu_cxx27__verbose_terminate_handlerEv"
              "=abort)\n",
              "")], ()),
    Variant("relr", "relative relocations packed (RELR)", ("examples",),
            [("CMakeLists.txt",
              "    target_link_options(${installed} PRIVATE -Wl,-z,pack-relative-relocs)\n",
              "")], ()),
]


def tracked_files(root):
    out = subprocess.run(["git", "-C", root, "ls-files", "-z"], check=True,
                         stdout=subprocess.PIPE).stdout
    return [f for f in out.decode().split("\0") if f]


def make_tree(root, files, dest, edits):
    """A copy of the tracked files with `edits` made; None, or why not."""
    if os.path.exists(dest):
        shutil.rmtree(dest)
    for f in files:
        src = os.path.join(root, f)
        if not os.path.isfile(src):
            continue  # removed in the work tree
        os.makedirs(os.path.dirname(os.path.join(dest, f)), exist_ok=True)
        shutil.copy2(src, os.path.join(dest, f))
    for path, old, new in edits:
        full = os.path.join(dest, path)
        with open(full) as fh:
            text = fh.read()
        if text.count(old) != 1:
            return f"{path} no longer holds the text the edit takes out"
        with open(full, "w") as fh:
            fh.write(text.replace(old, new))
    return None


def build(tree, out, flags, variant, jobs):
    """The variant's mirzel, built as the installed one is; (path, why)."""
    cmd = ["cmake", "-S", tree, "-B", out, "-DCMAKE_BUILD_TYPE=Release", "-DMIRZEL_TESTS=OFF",
           *flags, *variant.cmake]
    dynamic = "-DMIRZEL_STATIC_PIE=OFF" in variant.cmake
    target = "mirzel" if dynamic else "mirzel_static_pie"
    for step in (cmd, ["cmake", "--build", out, "-j", str(jobs), "--target", target]):
        p = subprocess.run(step, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if p.returncode != 0:
            return None, "the build failed: " + p.stdout.strip().splitlines()[-1][:200]
    return os.path.join(out, "mirzel" if dynamic else "static-pie/mirzel"), None


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root, build_dir, flags = sys.argv[1], sys.argv[2], sys.argv[3:]
    jobs = os.cpu_count() or 2
    files = tracked_files(root)
    for v in VARIANTS:
        base = os.path.join(build_dir, "undo", v.key)
        why = make_tree(root, files, os.path.join(base, "tree"), v.edits)
        path = None
        if why is None:
            path, why = build(os.path.join(base, "tree"), os.path.join(base, "build"), flags, v,
                              jobs)
        print(f"{v.key} {path}" if why is None else f"{v.key} !{why}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
