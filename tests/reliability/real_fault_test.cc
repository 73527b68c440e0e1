// Real faults against the real binary, each arranged the way this machine
// allows: a full disk, a file-size limit, a read-only mount, refused modes,
// device and socket paths, a busy executable, too few descriptors and a
// lost standard output. One test per fault, named after it; a fault that
// cannot be arranged here is skipped with the reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/binary_run.h"

namespace mirzel::testing::real_faults {
namespace {

constexpr char kBanner[] = "NetStats";
constexpr int kCannotArrange = 97;  // what a wrapper exits with when its setup fails

bool is_root() { return getuid() == 0; }

// True when `command` runs and succeeds here (quietly).
bool works_here(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A run's inputs: two networks, the second one's log path chosen per case.
struct Layout {
  std::string style = "I";
  std::string top = "top";
  std::string bulletin1 = "B1.TXT";
  std::string bulletin2 = "B2.ANS";
  std::string log2 = "LOG2.LOG";

  void write_to(const TempDir& dir) const {
    dir.write("MIRZEL.CFG",
              crlf_lines({"real faults", "", "", top, "bottom", style, bulletin1, bulletin2, "",
                          "Harbor", "LOG1.LOG", "P", "", "", "Lakeside", log2, "R", "", ""}));
    dir.write("LOG1.LOG", crlf_lines({"Mail run complete Mon Mar 14 02:15:07 1994"}));
    dir.write("LOG2.LOG", crlf_lines({"Poll ended (1994-03-14 02:15)"}));
  }
};

// The bulletins of a run of `layout` where nothing goes wrong.
struct Reference {
  std::string b1, b2;
};
Reference reference(const Layout& layout) {
  TempDir dir;
  Layout plain = layout;
  plain.bulletin1 = "B1.TXT";
  plain.bulletin2 = "B2.ANS";
  plain.log2 = "LOG2.LOG";
  plain.write_to(dir);
  BinaryOptions o;
  o.dir = dir.path();
  const BinaryResult r = run_binary(o);
  EXPECT_EQ(r.status, 0) << r.out;
  Reference ref{dir.read("B1.TXT"), dir.exists("B2.ANS") ? dir.read("B2.ANS") : ""};
  // Whole bulletins, from the top text to the bottom one.
  EXPECT_TRUE(starts_with(ref.b1, plain.top + kCRLF) && ends_with(ref.b1, "bottom\r\n"));
  if (plain.style == "A") {
    EXPECT_TRUE(ends_with(ref.b2, "bottom\r\n"));
  }
  return ref;
}

void copy_file(const std::string& from, const std::string& to, mode_t mode) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  out.close();
  chmod(to.c_str(), mode);
}

// A Unix socket file left behind at `path` (its socket is closed).
bool make_socket_file(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  if (s < 0) return false;
  std::strcpy(addr.sun_path, path.c_str());
  const bool ok = bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(s);
  return ok;
}

// Descriptors the test runner leaves open would take the low numbers the
// descriptor limits below count on; the wrappers close them.
const std::string kCloseInherited = "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ";

// The wrapper that leaves the run's process id in PID before the exec.
const std::vector<std::string> kWithPid = {"sh", "-c",
                                           kCloseInherited + "echo $$ > PID && exec \"$0\""};

// A shell wrapper: `setup` runs first (exiting kCannotArrange when it
// fails), then mirzel, then `after`; the wrapper exits with mirzel's status.
std::vector<std::string> wrapper(bool new_mount_namespace, const std::string& setup,
                                 const std::string& after = ":") {
  std::vector<std::string> words;
  if (new_mount_namespace) words = {"unshare", "-m"};
  const std::string script = "{ " + setup + "; } || exit " + std::to_string(kCannotArrange) +
                             "; \"$0\"; s=$?; " + after + "; exit $s";
  words.insert(words.end(), {"sh", "-c", script});
  return words;
}

struct RealCase {
  std::string name;
  Layout layout;
  // Arranges the fault in `dir`: sets the wrapper and whatever else the run
  // needs. Returns why it cannot be arranged here, or "".
  std::function<std::string(const TempDir& dir, BinaryOptions& o)> arrange;
  std::string message;  // the failure reported; "" for a run that ends normally
  // What the files must hold afterwards.
  std::function<void(const TempDir& dir, const Reference& ref, const std::string& label)> check;
  // When set, runs beside the run (which is then started with kWithPid),
  // collecting what the run shows on `console` when that is a terminal;
  // returns why the arrangement failed, or "".
  std::function<std::string(const TempDir& dir, std::string& console)> during = nullptr;
};

// A pseudo-terminal for a run's standard input and output, held from the
// master side. It is opened by the case that uses it, not when the cases
// are listed.
class Terminal {
 public:
  Terminal() = default;
  ~Terminal() {
    if (master_ >= 0) close(master_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Opens the terminal; false when this machine has none to give.
  bool open_here() {
    if (master_ >= 0) return true;
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
    slave_name_ = ptsname(master_);
    // Raw, so the bytes the run writes arrive as written.
    const int slave = open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return false;
    struct termios t {};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    close(slave);
    return true;
  }
  const std::string& slave_name() const { return slave_name_; }
  // Reads for at most `ms`; false once the run has closed its side.
  bool read_for(int ms, std::string& into) {
    struct pollfd p {
      master_, POLLIN, 0
    };
    if (poll(&p, 1, ms) <= 0) return true;
    char buf[4096];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    into.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  void send(const std::string& bytes) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    (void)n;
  }

 private:
  int master_ = -1;
  std::string slave_name_;
};

std::vector<RealCase> real_cases() {
  const std::string name_line_2 = "Lakeside" + std::string(kCRLF);
  const std::string name_line_1 = "Harbor" + std::string(kCRLF);
  Layout big;  // a bulletin of two buffers, so the first one reaches the disk on its own
  big.top = std::string(4500, '=');

  auto no_setup = [](const TempDir&, BinaryOptions&) { return std::string(); };
  auto nothing_to_check = [](const TempDir&, const Reference&, const std::string&) {};
  auto cut_after = [](std::string name_line) {
    return [name_line](const TempDir& dir, const Reference& ref, const std::string& label) {
      const std::string b1 = dir.read("B1.TXT");
      EXPECT_EQ(ref.b1.compare(0, b1.size(), b1), 0) << label << ": not a prefix";
      EXPECT_TRUE(ends_with(b1, name_line)) << label << ": " << b1;
    };
  };
  auto unprivileged = [](const TempDir& dir, BinaryOptions& o) {
    // The unprivileged user runs a copy in the shared temp directory.
    chmod(dir.path().c_str(), 0777);
    copy_file(binary_path(), dir.at("mirzel"), 0755);
    if (is_root()) {
      std::string probe;
      for (const std::string& word : kAsNobody) probe += word + " ";
      if (!works_here(probe + "true")) return std::string("cannot run as another user (setpriv)");
      // The copy is run with no argument: the path run_binary appends
      // lands in the shell's $2, which nothing passes on.
      o.prefix = {"sh", "-c", "exec " + probe + "\"$1\"", "sh", dir.at("mirzel")};
    }
    return std::string();
  };
  // A mount namespace of its own, for the cases that mount.
  auto own_mounts = [] {
    return std::string(private_mounts_here() ? "" : "no mount namespace (unshare -m)");
  };

  std::vector<RealCase> cases;

  Layout on_tmpfs = big;
  on_tmpfs.bulletin1 = "mnt/B1.TXT";
  cases.push_back({"a full tmpfs takes the first buffer only", on_tmpfs,
                   [own_mounts](const TempDir& dir, BinaryOptions& o) {
                     if (const std::string why = own_mounts(); !why.empty()) return why;
                     mkdir(dir.at("mnt").c_str(), 0755);
                     mkdir(dir.at("out").c_str(), 0755);
                     o.prefix = wrapper(true,
                                        "mount -t tmpfs -o size=8k tmpfs mnt && "
                                        "head -c 4096 /dev/zero > mnt/fill",
                                        "cp mnt/B1.TXT out/B1.TXT");
                     return std::string();
                   },
                   "Disk full",
                   [](const TempDir& dir, const Reference& ref, const std::string& label) {
                     EXPECT_EQ(dir.read("out/B1.TXT"), ref.b1.substr(0, 4096)) << label;
                   }});

  cases.push_back({"a file-size limit cuts a write short", Layout{},
                   [](const TempDir&, BinaryOptions& o) {
                     if (!works_here("prlimit --fsize=300 true")) return std::string("no prlimit");
                     o.prefix = {"prlimit", "--fsize=300"};
                     return std::string();
                   },
                   "Disk full",
                   [](const TempDir& dir, const Reference& ref, const std::string& label) {
                     EXPECT_EQ(dir.read("B1.TXT"), ref.b1.substr(0, 300)) << label;
                   }});

  Layout read_only;
  read_only.bulletin1 = "ro/B1.TXT";
  cases.push_back({"a read-only bind mount", read_only,
                   [own_mounts](const TempDir& dir, BinaryOptions& o) {
                     if (const std::string why = own_mounts(); !why.empty()) return why;
                     mkdir(dir.at("ro").c_str(), 0755);
                     dir.write("ro/B1.TXT", "old");
                     o.prefix = wrapper(true, "mount --bind ro ro && mount -o remount,bind,ro ro");
                     return std::string();
                   },
                   "Permission denied",
                   [](const TempDir& dir, const Reference&, const std::string& label) {
                     EXPECT_EQ(dir.read("ro/B1.TXT"), "old") << label;
                   }});

  cases.push_back({"configuration of mode 000", Layout{},
                   [unprivileged](const TempDir& dir, BinaryOptions& o) {
                     chmod(dir.at("MIRZEL.CFG").c_str(), 0);
                     return unprivileged(dir, o);
                   },
                   "Path/File access error",
                   [](const TempDir& dir, const Reference&, const std::string& label) {
                     EXPECT_FALSE(dir.exists("B1.TXT")) << label;
                   }});

  cases.push_back({"log of mode 000", Layout{},
                   [unprivileged](const TempDir& dir, BinaryOptions& o) {
                     chmod(dir.at("LOG2.LOG").c_str(), 0);
                     return unprivileged(dir, o);
                   },
                   "Path/File access error", cut_after(name_line_2)});

  cases.push_back({"an existing read-only bulletin", Layout{},
                   [unprivileged](const TempDir& dir, BinaryOptions& o) {
                     dir.write("B1.TXT", "old");
                     chmod(dir.at("B1.TXT").c_str(), 0444);
                     return unprivileged(dir, o);
                   },
                   "Path/File access error",
                   [](const TempDir& dir, const Reference&, const std::string& label) {
                     EXPECT_EQ(dir.read("B1.TXT"), "old") << label;
                   }});

  Layout in_locked_dir;
  in_locked_dir.bulletin1 = "locked/B1.TXT";
  cases.push_back({"a new bulletin in a mode-555 directory", in_locked_dir,
                   [unprivileged](const TempDir& dir, BinaryOptions& o) {
                     mkdir(dir.at("locked").c_str(), 0555);
                     chmod(dir.at("locked").c_str(), 0555);
                     return unprivileged(dir, o);
                   },
                   "Path/File access error",
                   [](const TempDir& dir, const Reference&, const std::string& label) {
                     EXPECT_FALSE(dir.exists("locked/B1.TXT")) << label;
                   }});

  Layout mem_log;
  mem_log.log2 = "/proc/self/mem";
  cases.push_back(
      {"/proc/self/mem as a log", mem_log, no_setup, "Device I/O error", cut_after(name_line_2)});
  Layout mem_bulletin;
  mem_bulletin.bulletin1 = "/proc/self/mem";
  cases.push_back(
      {"/proc/self/mem as the bulletin", mem_bulletin, no_setup, "Device fault", nothing_to_check});

  Layout socket_log;
  socket_log.log2 = "SOCK";
  cases.push_back({"a socket as a log", socket_log,
                   [](const TempDir& dir, BinaryOptions&) {
                     return make_socket_file(dir.at("SOCK")) ? "" : "cannot bind a Unix socket";
                   },
                   "Device unavailable", cut_after(name_line_2)});
  Layout socket_bulletin;
  socket_bulletin.bulletin1 = "SOCK";
  cases.push_back({"a socket as the bulletin", socket_bulletin,
                   [](const TempDir& dir, BinaryOptions&) {
                     return make_socket_file(dir.at("SOCK")) ? "" : "cannot bind a Unix socket";
                   },
                   "Device unavailable", nothing_to_check});

  Layout own_binary;
  own_binary.bulletin1 = "mirzel";
  cases.push_back({"the running executable as the bulletin", own_binary,
                   [](const TempDir& dir, BinaryOptions& o) {
                     copy_file(binary_path(), dir.at("mirzel"), 0755);
                     o.prefix = {"sh", "-c", "exec ./mirzel"};
                     return std::string();
                   },
                   "Permission denied",
                   [](const TempDir& dir, const Reference&, const std::string& label) {
                     std::ifstream original(binary_path(), std::ios::binary);
                     std::ostringstream bytes;
                     bytes << original.rdbuf();
                     EXPECT_TRUE(dir.read("mirzel") == bytes.str()) << label << ": copy changed";
                   }});

  // Descriptors 0 to 2, the bulletin, then no room for the log. The limit
  // is lowered while the run waits on its configuration, a FIFO, and raised
  // again while it waits at the key prompt: a sanitizer's first check of a
  // virtual call needs two spare descriptors, at the start and at the end.
  auto terminal = std::make_shared<Terminal>();
  cases.push_back({"no descriptor left for the log", Layout{},
                   [terminal](const TempDir& dir, BinaryOptions& o) {
                     if (!terminal->open_here()) return "no pseudo-terminal";
                     const std::string cfg = dir.read("MIRZEL.CFG");
                     dir.write("CFG.BYTES", cfg);
                     unlink(dir.at("MIRZEL.CFG").c_str());
                     if (mkfifo(dir.at("MIRZEL.CFG").c_str(), 0644) != 0) return "no FIFO";
                     o.prefix = kWithPid;
                     o.stdin_path = o.stdout_path = terminal->slave_name();
                     return "";
                   },
                   "File not found", cut_after(name_line_1),
                   [terminal](const TempDir& dir, std::string& console) -> std::string {
                     const int writer = fifo_writer(dir.at("MIRZEL.CFG"));
                     if (writer < 0) return "the run never opened its configuration";
                     const int pid = std::stoi(dir.read("PID"));
                     struct rlimit before {};
                     if (prlimit(pid, RLIMIT_NOFILE, nullptr, &before) != 0)
                       return "prlimit refused";
                     const struct rlimit four { 4, before.rlim_max };
                     const bool lowered = prlimit(pid, RLIMIT_NOFILE, &four, nullptr) == 0;
                     feed_writer(writer, dir.read("CFG.BYTES"));
                     for (int i = 0; i < 200 && console.find(kPromptLine) == std::string::npos;
                          ++i) {
                       if (!terminal->read_for(50, console)) break;
                     }
                     prlimit(pid, RLIMIT_NOFILE, &before, nullptr);
                     // The prompt drops keys typed before it waits: press until it ends.
                     for (int i = 0; i < 200; ++i) {
                       terminal->send("k");
                       if (!terminal->read_for(50, console)) break;
                     }
                     return lowered ? "" : "prlimit refused";
                   }});
  // The fewest it needs: a descriptor leaked anywhere in two passes fails.
  Layout two_passes;
  two_passes.style = "A";
  cases.push_back({"a whole run with five descriptors", two_passes,
                   [](const TempDir&, BinaryOptions& o) {
                     if (!works_here("prlimit --nofile=5 true")) return std::string("no prlimit");
                     o.prefix = {"sh", "-c", kCloseInherited + "exec prlimit --nofile=5 \"$0\""};
                     return std::string();
                   },
                   "",
                   [](const TempDir& dir, const Reference& ref, const std::string& label) {
                     EXPECT_EQ(dir.read("B1.TXT"), ref.b1) << label;
                     EXPECT_EQ(dir.read("B2.ANS"), ref.b2) << label;
                   }});

  // A lost standard output changes nothing else, in a good run or a failed one.
  struct Lost {
    const char* name;
    std::function<void(BinaryOptions&)> set;
  };
  const Lost losses[] = {
      {"standard output on /dev/full", [](BinaryOptions& o) { o.stdout_path = "/dev/full"; }},
      {"standard output closed", [](BinaryOptions& o) { o.close_stdout = true; }},
      {"standard output a pipe closed at once",
       [](BinaryOptions& o) { o.stdout_pipe_closed = true; }},
  };
  for (const Lost& lost : losses) {
    auto set = lost.set;
    auto arrange = [set](const TempDir&, BinaryOptions& o) {
      set(o);
      return std::string();
    };
    cases.push_back({std::string(lost.name) + ", good run", two_passes, arrange, "",
                     [](const TempDir& dir, const Reference& ref, const std::string& label) {
                       EXPECT_EQ(dir.read("B1.TXT"), ref.b1) << label;
                       EXPECT_EQ(dir.read("B2.ANS"), ref.b2) << label;
                     }});
    Layout missing_log;
    missing_log.log2 = "NONE.LOG";
    cases.push_back({std::string(lost.name) + ", failed run", missing_log, arrange,
                     "File not found", cut_after(name_line_2)});
    cases.push_back({std::string(lost.name) + ", no configuration", Layout{},
                     [set](const TempDir& dir, BinaryOptions& o) {
                       set(o);
                       unlink(dir.at("MIRZEL.CFG").c_str());
                       return std::string();
                     },
                     "File not found",
                     [](const TempDir& dir, const Reference&, const std::string& label) {
                       EXPECT_EQ(dir.list(), (std::vector<std::string>{"LOG1.LOG", "LOG2.LOG"}))
                           << label << ": a file was created";
                     }});
  }
  return cases;
}

// A case's test name: the words of its name in CamelCase.
std::string test_name(const ::testing::TestParamInfo<RealCase>& info) {
  std::string out;
  bool word_start = true;
  for (const char c : info.param.name) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) {
      word_start = true;
      continue;
    }
    out += word_start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    word_start = false;
  }
  return out;
}

class RealFaults : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealFaults, EndAsArranged) {
  const RealCase& c = GetParam();
  const std::string label = c.name;
  const Reference ref = reference(c.layout);
  TempDir dir;
  c.layout.write_to(dir);
  BinaryOptions o;
  o.dir = dir.path();
  const std::string cannot = c.arrange(dir, o);
  if (!cannot.empty()) GTEST_SKIP() << "cannot be arranged here: " << cannot;
  bool sees_output = o.stdout_path.empty() && !o.close_stdout && !o.stdout_pipe_closed;
  BinaryResult r;
  if (c.during) {
    auto result = std::async(std::launch::async, [o] { return run_binary(o); });
    std::string console;
    const std::string failed = c.during(dir, console);
    r = result.get();
    r.out = console;
    sees_output = true;
    ASSERT_TRUE(failed.empty()) << failed;
  } else {
    r = run_binary(o);
  }
  ASSERT_FALSE(r.timed_out);
  if (r.status == kCannotArrange) {
    GTEST_SKIP() << "the arrangement failed here (its setup exited " << kCannotArrange << ")";
  }
  if (sees_output) {
    ASSERT_NE(r.out.find(kBanner), std::string::npos) << "the run never started: " << r.out;
  }
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, c.message.empty() ? 0 : 1) << r.out;
  if (sees_output) {
    if (c.message.empty()) {
      EXPECT_EQ(occurrences(r.out, kReportWords), 0u) << r.out;
    } else {
      EXPECT_EQ(occurrences(r.out, kReportWords), 1u) << r.out;
      EXPECT_EQ(occurrences(r.out, std::string(kCRLF) + c.message + kReportWords), 1u) << r.out;
    }
  }
  c.check(dir, ref, label);
}

void PrintTo(const RealCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Arranged, RealFaults, ::testing::ValuesIn(real_cases()), test_name);

}  // namespace
}  // namespace mirzel::testing::real_faults
