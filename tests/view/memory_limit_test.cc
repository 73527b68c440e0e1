// Under an address-space limit mirzel-view never dies of a signal and
// leaves no core file: across the band of limits where its allocations
// start to fail, every view ends with its whole output, or with one "out
// of memory" message and status 2 and its OUT as it was, or, below the
// band, with the loader's refusal. The installed form (linked static-pie)
// is swept too, from the lowest limit it starts at (lowest_start: below it
// the kernel or the C library's start-up kills it, before any of it runs).
#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "support/binary_run.h"
#include "support/limit_sweep.h"
#include "support/sanitizer.h"
#include "support/tool_run.h"
#include "view/view_support.h"

namespace mirzel::testing {
namespace {

constexpr char kOutOfMemory[] = "mirzel-view: out of memory: the view could not ";

CommandResult view_limited(const std::string& binary, const TempDir& dir, long limit,
                           const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"prlimit", "--core=unlimited", "--as=" + std::to_string(limit),
                                   "--", binary};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_command(argv, in_dir(dir.path()));
}

// Sweeps the band of `binary` in steps of `step` bytes for each of
// `forms`, each written to standard output and with -o over an old file.
void sweep(const std::string& binary, long step, const std::vector<std::string>& forms) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no limit can be swept";
  }
  if (!have_command("prlimit")) GTEST_SKIP() << "prlimit is not installed (package util-linux)";
  TempDir dir;
  run_examples(dir);
  // Long rows of every colour, a code of each host and a control string.
  std::string tall = read_bytes(dir.at("netstat.ans"));
  // The installed form maps no loader and no libstdc++: only a far
  // taller bulletin needs more than its start-up has taken.
  const bool is_installed = binary == installed_form("mirzel-view");
  const int rows = is_installed ? 20000 : 200;
  // Below its start the installed form is killed by SIGSEGV in the C
  // library's start-up, core and all, so no probe goes there; a dynamic
  // program is refused by its loader there, which the sweep shows.
  const long installed_start = is_installed ? lowest_start(binary) : 0;
  for (int i = 0; i < rows; ++i) tall += "\x1b[3" + std::to_string(i % 8) + "m|CL@HANGUP@ row\r\n";
  tall += "\x1b]0;x\r\n";
  dir.write("tall.ans", tall);
  int runs = 0, whole_runs = 0, out_of_memory = 0, loader = 0, signals = 0;
  for (const std::string& form : forms) {
    for (const bool to_file : {false, true}) {
      std::vector<std::string> args = {form, "tall.ans"};
      if (to_file) args = {form, "-o", "out", "tall.ans"};
      dir.write("out", "old");
      const CommandResult unlimited = view_limited(binary, dir, 1L << 40, args);
      ASSERT_EQ(unlimited.status, 0) << unlimited.err;
      const std::string whole = to_file ? dir.read("out") : unlimited.out;
      const long finishes =
          lowest_limit(is_installed ? installed_start : 1 << 20, 64L << 20, 4096, [&](long limit) {
            dir.write("out", "old");
            const CommandResult r = view_limited(binary, dir, limit, args);
            return r.signal == 0 && r.status == 0 && (to_file ? dir.read("out") : r.out) == whole;
          });
      const long starts =
          is_installed ? installed_start : lowest_limit(1 << 20, finishes, 4096, [&](long limit) {
            return view_limited(binary, dir, limit, args).status != 127;
          });
      ASSERT_LE(starts, finishes);
      std::cout << binary << " " << form << (to_file ? " -o out" : "") << ": the band is " << starts
                << " to " << finishes << "\n";
      for (long limit = is_installed ? starts : starts - 4 * step; limit <= finishes + 4 * step;
           limit += step) {
        const std::string label =
            binary + " " + form + (to_file ? " -o out" : "") + ", limit " + std::to_string(limit);
        ++runs;
        dir.write("out", "old");
        const CommandResult r = view_limited(binary, dir, limit, args);
        ASSERT_FALSE(r.timed_out) << label;
        EXPECT_EQ(r.signal, 0) << label << ": ended by signal " << r.signal << "\n" << r.err;
        if (r.signal != 0) ++signals;
        const std::string got = to_file ? dir.read("out") : r.out;
        if (r.err.find(kOutOfMemory) != std::string::npos) {
          EXPECT_EQ(r.status, 2) << label;
          EXPECT_EQ(occurrences(r.err, "out of memory"), 1u) << label << ": " << r.err;
          if (to_file) {
            EXPECT_EQ(got, "old") << label;
          }
          ++out_of_memory;
        } else if (r.status != 0) {
          // Below the band: the dynamic loader could not set the program
          // up (its own words, status 127).
          EXPECT_EQ(r.status, 127) << label << ": " << r.err;
          EXPECT_EQ(r.err.rfind("mirzel-view: ", 0), std::string::npos) << label << ": " << r.err;
          if (to_file) {
            EXPECT_EQ(got, "old") << label;
          }
          ++loader;
        } else {
          EXPECT_EQ(got, whole) << label;
          ++whole_runs;
        }
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"LOGS", "MIRZEL.CFG", "netstat.ans",
                                                        "netstat.asc", "out", "tall.ans"}))
            << label << ": a core or a stray name";
      }
    }
  }
  EXPECT_GT(out_of_memory, 0) << binary << ": the band was not crossed";
  std::cout << runs << " views: " << whole_runs << " whole, " << out_of_memory << " out of memory, "
            << loader << " refused by the loader, " << signals << " ended by a signal\n";
}

// The built program and, where this build makes it, the installed form.
std::vector<std::string> binaries() {
  std::vector<std::string> all = {view_binary()};
  if (const std::optional<std::string> installed = installed_form("mirzel-view")) {
    all.push_back(*installed);
  }
  return all;
}

TEST(ViewMemory, NoLimitAcrossTheBandEndsTheViewBySignal) {
  for (const std::string& binary : binaries()) sweep(binary, 16 << 10, {"--to=pipe"});
}

// Every form, in steps of 16 KiB and of 1 KiB: slow.
TEST(ViewMemoryLimit, EveryFormAcrossTheBand) {
  const std::vector<std::string> forms = {"--color=always", "--color=never", "--to=ansi",
                                          "--to=utf8",      "--to=pipe",     "--to=ctrl-a",
                                          "--to=html",      "--to=text"};
  for (const std::string& binary : binaries()) {
    sweep(binary, 16 << 10, forms);
    sweep(binary, 1 << 10, forms);
  }
}

}  // namespace
}  // namespace mirzel::testing
