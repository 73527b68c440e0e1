// Root stamps into a board that an unprivileged user owns (nobody stands
// in for the board's user). What that user plants on the way, once or over
// and over while root stamps, never steers root's write: a link of theirs
// on the way is not followed, root writes in their directory with their
// rights alone, a link raced into the stamp's place is reported, and no
// file outside the board is written or made.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/binary_run.h"
#include "support/tool_run.h"

namespace mirzel::testing {
namespace {

constexpr uid_t kNobody = 65534;

struct stat stat_of(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

// A scratch directory root owns: the board, owned by nobody, with its
// stamps/, and beside it root's private/ (empty) and secret (0600): the
// files a planted link would point root's stamp at.
class Board {
 public:
  Board() {
    chmod(top_.path().c_str(), 0755);
    mkdir(at("board").c_str(), 0755);
    mkdir(at("board/stamps").c_str(), 0755);
    if (chown(at("board").c_str(), kNobody, kNobody) != 0 ||
        chown(at("board/stamps").c_str(), kNobody, kNobody) != 0) {
      ADD_FAILURE() << "cannot give the board to nobody";
    }
    mkdir(at("private").c_str(), 0700);
    top_.write("secret", "root's own\n");
    chmod(at("secret").c_str(), 0600);
  }
  std::string at(const std::string& name) const { return top_.at(name); }
  const TempDir& top() const { return top_; }

  // Runs `argv` as nobody in the board; its status.
  int as_nobody(const std::vector<std::string>& argv) const {
    std::vector<std::string> full = kAsNobody;
    full.insert(full.end(), argv.begin(), argv.end());
    return run_command(full, in_dir(at("board"))).status;
  }

  // Root's stamp of board/stamps/harbor.log (or `log`).
  CommandResult stamp(const std::string& log = "board/stamps/harbor.log") const {
    CommandOptions o = in_dir(top_.path());
    o.env = {"TZ=UTC"};
    return run_command({stamp_binary(), "--at", "@0", log}, o);
  }

  // Nothing outside the board was written or made.
  void expect_untouched(const std::string& label) const {
    EXPECT_EQ(top_.list(), (std::vector<std::string>{"board", "private", "secret"})) << label;
    EXPECT_TRUE(names_in(at("private")).empty()) << label;
    EXPECT_EQ(top_.read("secret"), "root's own\n") << label;
    const struct stat st = stat_of(at("secret"));
    EXPECT_EQ(st.st_mode & 07777, 0600u) << label;
    EXPECT_EQ(st.st_nlink, 1u) << label;
    EXPECT_EQ(st.st_uid, 0u) << label;
  }

 private:
  static std::vector<std::string> names_in(const std::string& path) {
    std::vector<std::string> names;
    DIR* d = opendir(path.c_str());
    if (d == nullptr) return {"(cannot be read)"};
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
    return names;
  }
  TempDir top_;
};

// Runs `plant` as nobody, over and over until stopped, in a child of its
// own: forked rather than run through setpriv, so that its moves come a
// few microseconds apart.
class Planter {
 public:
  explicit Planter(const std::function<void()>& plant) {
    pid_ = fork();
    if (pid_ == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(1);
      for (;;) plant();
    }
  }
  // Stops it; true when it was still planting.
  bool stop() {
    int status = 0;
    const bool running = pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    return running;
  }
  ~Planter() { stop(); }

 private:
  pid_t pid_ = -1;
};

// The board's user is nobody, whom only root can become.
class StampRace : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!can_drop_to_nobody()) GTEST_SKIP() << "needs root and setpriv (package util-linux)";
  }
};
// The races a thousand times over: slow.
class StampRaceSlow : public StampRace {};

TEST_F(StampRace, WhatTheBoardsUserPlantsSteersNothing) {
  {
    // The stamps/ directory swapped for a link to root's private/.
    Board b;
    ASSERT_EQ(b.as_nobody({"mv", "stamps", "stamps.old"}), 0);
    ASSERT_EQ(b.as_nobody({"ln", "-s", b.at("private"), "stamps"}), 0);
    const CommandResult r = b.stamp();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "mirzel-stamp: board/stamps/harbor.log: on the way to it, board/stamps is a "
              "symbolic link of user nobody to '" +
                  b.at("private") +
                  "', and is not followed: a link that another user made must not "
                  "steer where a stamp goes; give the path without it; "
                  "board/stamps/harbor.log is left as it was\n");
    b.expect_untouched("the parent link");
  }
  {
    // A link whose target sets the clipboard of the terminal that shows it.
    Board b;
    ASSERT_EQ(b.as_nobody({"rmdir", "stamps"}), 0);
    ASSERT_EQ(b.as_nobody({"ln", "-s", "\x1b]52;c;aGk=\x07", "stamps"}), 0);
    const CommandResult r = b.stamp();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("to '^[]52;c;aGk=^G'"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    b.expect_untouched("the link of control bytes");
  }
  {
    // The stamp itself a link: refused, its target shown spelled out.
    Board b;
    ASSERT_EQ(b.as_nobody({"ln", "-s", "\x1b[2J../../secret", "stamps/harbor.log"}), 0);
    const CommandResult r = b.stamp();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is a symbolic link to '^[[2J../../secret'"), std::string::npos) << r.err;
    b.expect_untouched("the stamp a link");
  }
  {
    // Root's own links, and the caller's, lead the way; in nobody's
    // directory root writes as nobody.
    Board b;
    ASSERT_EQ(symlink("board", b.at("roots").c_str()), 0);
    const CommandResult r = b.stamp("roots/stamps/harbor.log");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(b.top().read("board/stamps/harbor.log"),
              "Mail run complete Thu Jan  1 00:00:00 1970\r\n");
    EXPECT_EQ(stat_of(b.at("board/stamps/harbor.log")).st_uid, kNobody);
    ASSERT_EQ(b.as_nobody({"ln", "-s", "stamps", "mine"}), 0);
    EXPECT_EQ(b.as_nobody({stamp_binary(), "--at", "@1", "mine/own.log"}), 0);
    EXPECT_EQ(stat_of(b.at("board/stamps/own.log")).st_uid, kNobody);
    EXPECT_EQ(b.stamp("board/mine/harbor.log").status, 1);
    unlink(b.at("roots").c_str());
    b.expect_untouched("links that may lead");
  }
  {
    // A directory of root's that a group or all may write: root does not
    // stamp there; in a sticky one it does, as itself.
    Board b;
    mkdir(b.at("board/shared").c_str(), 0775);
    ASSERT_EQ(chmod(b.at("board/shared").c_str(), 0775), 0);
    ASSERT_EQ(chown(b.at("board/shared").c_str(), 0, kNobody), 0);
    const CommandResult r = b.stamp("board/shared/harbor.log");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "mirzel-stamp: board/shared/harbor.log: the directory board/shared is root's, "
              "yet its group or all may write it (mode 0775), so a stamp by root there "
              "could be raced; make the directory the board user's (chown) or stamp as "
              "that user; board/shared/harbor.log is left as it was\n");
    mkdir(b.at("board/sticky").c_str(), 01777);
    chmod(b.at("board/sticky").c_str(), 01777);
    EXPECT_EQ(b.stamp("board/sticky/harbor.log").status, 0);
    EXPECT_EQ(stat_of(b.at("board/sticky/harbor.log")).st_uid, 0u);
    b.expect_untouched("directories of root's");
  }
}

// While the board's user swaps stamps/ for a link to root's private/ and
// back, as fast as they can, root's stamps never reach private/.
void race_the_parent_link(int stamps) {
  Board b;
  const std::string stamps_dir = b.at("board/stamps"), old = b.at("board/stamps.old");
  const std::string target = b.at("private");
  Planter planter([&] {
    if (rename(stamps_dir.c_str(), old.c_str()) == 0) {
      if (symlink(target.c_str(), stamps_dir.c_str()) == 0) unlink(stamps_dir.c_str());
      rename(old.c_str(), stamps_dir.c_str());
    }
  });
  int stamped = 0;
  for (int i = 0; i < stamps; ++i) {
    const CommandResult r = b.stamp();
    ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << " " << r.err;
    stamped += r.status == 0;
  }
  EXPECT_TRUE(planter.stop()) << "the planting stopped early";
  std::printf("%d of %d stamps written while stamps/ was swapped for a link\n", stamped, stamps);
  b.expect_untouched("the parent link swapped");
}

// While the board's user plants a link to root's secret at the stamp's
// temporary name, over and over, root's stamps never write through it; a
// stamp that says it was written is a stamp, with nobody's rights; one
// whose name the link took says so, and so does one whose temporary name
// the link took.
void race_the_temporary_name(int stamps) {
  Board b;
  const std::string log = b.at("board/stamps/harbor.log");
  const std::string temp = b.at("board/stamps/.harbor.log.stamp");
  const std::string secret = b.at("secret");
  const std::string planted = b.at("board/stamps/.planted");
  // Made aside, then renamed over whatever has the name: as `ln -sf` does.
  Planter planter([&] {
    if (symlink(secret.c_str(), planted.c_str()) == 0) rename(planted.c_str(), temp.c_str());
  });
  int stamped = 0, raced = 0, taken = 0;
  for (int i = 0; i < stamps; ++i) {
    // Each stamp says another time, so that each writes.
    CommandOptions o = in_dir(b.top().path());
    o.env = {"TZ=UTC"};
    // Built piece by piece: g++ 12 at -O3 warns wrongly (-Wrestrict) of "@" + a string.
    std::string at(1, '@');
    at += std::to_string(i);
    const CommandResult r = run_command({stamp_binary(), "--at", at, log}, o);
    ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << " " << r.err;
    const struct stat st = stat_of(log);
    if (r.status == 0) {
      ++stamped;
      ASSERT_TRUE(S_ISREG(st.st_mode))
          << "stamp " << i << " said it was written, yet " << log << " is no file";
      EXPECT_EQ(st.st_uid, kNobody) << "stamp " << i;
    } else if (S_ISLNK(st.st_mode)) {
      ++raced;
      EXPECT_NE(r.err.find("put a symbolic link to '" + secret + "' in its place"),
                std::string::npos)
          << r.err;
      // Gone again, so that the next stamp has a file to replace.
      unlink(log.c_str());
    } else {
      // The link took the temporary name before the rename: said so, not
      // as the errno of the naming.
      ++taken;
      EXPECT_NE(r.err.find(": the stamp's temporary name .harbor.log.stamp in " +
                           b.at("board/stamps") + " was taken away or replaced by someone else"),
                std::string::npos)
          << r.err;
    }
  }
  EXPECT_TRUE(planter.stop()) << "the planting stopped early";
  std::printf(
      "%d of %d stamps written, %d found the link in their place, %d their temporary name taken\n",
      stamped, stamps, raced, taken);
  b.expect_untouched("the temporary name re-planted");
}

TEST_F(StampRace, TheParentLinkSwappedMeanwhile) { race_the_parent_link(100); }
TEST_F(StampRace, TheTemporaryNameReplanted) { race_the_temporary_name(100); }
TEST_F(StampRaceSlow, TheParentLinkSwappedMeanwhileAThousandTimes) { race_the_parent_link(1000); }
TEST_F(StampRaceSlow, TheTemporaryNameReplantedAThousandTimes) { race_the_temporary_name(1000); }

}  // namespace
}  // namespace mirzel::testing
