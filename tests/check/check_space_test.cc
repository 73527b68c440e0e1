// mirzel-check against the room of a bulletin's file system: on a tmpfs
// mounted small in a mount namespace of its own, the check names the full
// disk and the missing inode that a run then meets, at the same place and
// with the same bytes left in the bulletin.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "check/board_fixture.h"
#include "support/binary_run.h"
#include "support/tool_run.h"

namespace mirzel::testing {
namespace {

constexpr int kNoMount = 77;

struct Row {
  const char* name;
  const char* mount_options;
  std::string top_text;
  std::string finding;
  std::string report;  // the run's report
  std::string left;    // what the run leaves in OUT, as stat prints it
};

// `command` in `dir`, in a mount namespace of its own with a tmpfs on OUT.
CommandResult in_small_file_system(const TempDir& dir, const char* options,
                                   const std::string& command) {
  return run_command({"unshare", "-m", "sh", "-c",
                      std::string("mount -t tmpfs -o ") + options + " tmpfs OUT || exit " +
                          std::to_string(kNoMount) + "; " + command},
                     in_dir(dir.path()));
}

TEST(CheckSpace, TheRoomOfTheBulletinsFileSystemIsTheRunsToo) {
  if (geteuid() != 0 || !have_command("unshare")) GTEST_SKIP() << "mounting a tmpfs needs root";
  if (!private_mounts_here()) {
    GTEST_SKIP() << "no mount namespace of its own: unshare -m fails here (a chroot?)";
  }
  const Row rows[] = {
      {"no room for the bytes", "size=4k", std::string(5000, 'x'),
       "MIRZEL.CFG:7: error: Disk full: the file system of \"OUT/N.TXT\" has 4,096 bytes free, "
       "and the bulletin takes 5,630 bytes: a run writes 4,096 and stops",
       report_bytes("Disk full", "0331:000E"), "OUT/N.TXT 4096\n"},
      {"no inode for the second file", "size=64k,nr_inodes=2", "Welcome",
       "MIRZEL.CFG:8: error: Too many files: the file system of \"OUT/M.TXT\" has no free inode "
       "for a new file",
       report_bytes("Too many files", "0331:0002"), "OUT/N.TXT 637\n"},
  };
  for (const Row& row : rows) {
    TempDir dir;
    TestBoard board;
    board.header[3] = row.top_text;
    board.header[6] = "OUT/N.TXT";
    board.header[7] = "OUT/M.TXT";
    write_board(dir, board);
    mkdir(dir.at("OUT").c_str(), 0777);
    const CommandResult check =
        in_small_file_system(dir, row.mount_options, "exec " + check_binary() + " --user root");
    if (check.status == kNoMount) GTEST_SKIP() << "no tmpfs can be mounted here: " << check.err;
    EXPECT_EQ(finding_lines(check.out, "MIRZEL.CFG"), std::vector<std::string>{row.finding})
        << row.name << "\n"
        << check.out;
    EXPECT_EQ(check.status, 1) << row.name;

    const CommandResult ran = in_small_file_system(
        dir, row.mount_options, binary_path() + " </dev/null >RUN.OUT; stat -c '%n %s' OUT/*");
    EXPECT_TRUE(ends_with(dir.read("RUN.OUT"), row.report)) << row.name << "\n"
                                                            << dir.read("RUN.OUT");
    EXPECT_EQ(ran.out, row.left) << row.name;
  }
  // The bytes the check says the first bulletin takes are what a run
  // writes where there is room.
  TempDir roomy;
  TestBoard board;
  board.header[3] = rows[0].top_text;
  board.header[6] = "OUT/N.TXT";
  board.header[7] = "OUT/M.TXT";
  write_board(roomy, board);
  mkdir(roomy.at("OUT").c_str(), 0777);
  BinaryOptions o;
  o.dir = roomy.path();
  ASSERT_EQ(run_binary(o).status, 0);
  EXPECT_EQ(roomy.read("OUT/N.TXT").size(), 5630u);
}

}  // namespace
}  // namespace mirzel::testing
