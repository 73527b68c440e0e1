// Writing and looking at real board directories.
#include "check/board_fixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace mirzel::testing {
namespace {

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::string TestBoard::config() const {
  const char* end = lf_only ? "\n" : "\r\n";
  std::string out;
  for (const std::string& line : header) out += line + end;
  for (const NetRecord& net : nets) {
    out += net.name + end + net.log_path + end + net.kind + end + "free" + end + end;
  }
  return out + tail;
}

void write_board(const TempDir& dir, const TestBoard& board) {
  // chmod sets the mode whatever the umask is, so a run or check as another user can enter here
  // and create bulletins.
  chmod(dir.path().c_str(), 0777);
  // Made before the files are written, as LOGS/P.LOG lies in it.
  mkdir(dir.at("LOGS").c_str(), 0755);
  dir.write("MIRZEL.CFG", board.config());
  for (const auto& [path, bytes] : board.files) dir.write(path, bytes);
}

std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  // Paths grow from the empty string, so keys start with a slash, as in "/LOGS/P.LOG".
  std::function<void(const std::string&)> walk = [&](const std::string& rel) {
    DIR* d = opendir((dir + rel).c_str());
    if (d == nullptr) return;
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = rel + "/" + name;
      struct stat st {};
      // lstat records a symbolic link itself, so the walk does not follow one out of the tree or
      // round in a loop.
      lstat((dir + path).c_str(), &st);
      std::string entry = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                          std::to_string(st.st_mtim.tv_sec) + "." +
                          std::to_string(st.st_mtim.tv_nsec);
      if (S_ISREG(st.st_mode)) {
        // Lets the owner read a file whose mode forbids it. The entry already holds the old mode,
        // which is put back after the read; chmod leaves the mtime alone.
        chmod((dir + path).c_str(), st.st_mode | 0400);
        entry += ' ';
        entry += read_bytes(dir + path);
        chmod((dir + path).c_str(), st.st_mode);
      }
      out[path] = entry;
      if (S_ISDIR(st.st_mode)) walk(path);
    }
    closedir(d);
  };
  walk("");
  return out;
}

std::vector<std::string> finding_lines(const std::string& out, const std::string& config) {
  std::vector<std::string> lines;
  for (const std::string& line : lines_of(out)) {
    if (line.rfind(config + ":", 0) == 0 &&
        line.find(": note: checked as root") == std::string::npos) {
      lines.push_back(line);
    }
  }
  return lines;
}

}  // namespace mirzel::testing
