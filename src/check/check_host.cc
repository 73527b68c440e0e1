// Running a run without writing anything.
#include "check/check_host.h"

#include <errno.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "host/path_name.h"

namespace mirzel {

CheckHost::CheckHost(Host& files, Probe& probe) : files_(files), probe_(probe) {}

// A run that stops leaves its files to the end of the run; whatever it
// left open on the real host is closed here.
CheckHost::~CheckHost() {
  for (const auto& [handle, open] : open_) {
    if (open.inner >= 0) files_.close(open.inner);
  }
}

int CheckHost::made_index(const std::string& identity) const {
  if (identity.empty()) return -1;
  for (std::size_t i = 0; i < made_.size(); ++i) {
    if (made_[i].identity == identity) return static_cast<int>(i);
  }
  return -1;
}

int CheckHost::input_named_by(const std::string& path) {
  const std::string identity = probe_.identity(native_path(path));
  if (identity.empty()) return -1;
  for (std::size_t i = 0; i < inputs_.size(); ++i) {
    const std::string input = native_path(inputs_[i]);
    const std::string other = probe_.identity(input);
    if (other != identity) continue;
    const PathKind kind = probe_.kind(input);
    if (kind == PathKind::kRegular || kind == PathKind::kFifo || made_index(other) >= 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int CheckHost::write_console(std::string_view bytes) {
  events_.push_back({EventKind::kConsole, std::string(bytes)});
  return 0;
}

int CheckHost::write_console_line(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  return write_console(line);
}

FileIdentity CheckHost::identify(const std::string& path) {
  const std::string name = native_path(path);
  const std::string identity = probe_.identity(name);
  FileKind kind = FileKind::kRegular;
  if (identity.empty()) return {ENOENT, FileKind::kOther, 0, 0};
  if (made_index(identity) < 0) {
    switch (probe_.kind(name)) {
      case PathKind::kNone: return {ENOENT, FileKind::kOther, 0, 0};
      case PathKind::kRegular: kind = FileKind::kRegular; break;
      case PathKind::kFifo: kind = FileKind::kFifo; break;
      case PathKind::kDirectory: kind = FileKind::kDirectory; break;
      case PathKind::kDevice: kind = FileKind::kDevice; break;
      case PathKind::kOther: kind = FileKind::kOther; break;
    }
  }
  // Two paths share the identity text exactly when they name one file.
  return {0, kind, 0, std::hash<std::string>{}(identity)};
}

OpenResult CheckHost::open_read(const std::string& path, Sharing sharing) {
  const std::string name = native_path(path);
  const int made = made_index(probe_.identity(name));
  if (made >= 0) {
    events_.push_back({EventKind::kOpenRead, path});
    const Handle h = next_handle_++;
    open_[h] = {-1, made, false, 0};
    return {0, h};
  }
  if (!fifo_input_.empty() || probe_.kind(name) == PathKind::kFifo) {
    if (fifo_input_.empty()) fifo_input_ = path;
    events_.push_back({EventKind::kOpenRead, path, EAGAIN});
    return {EAGAIN, -1};
  }
  const OpenResult r = files_.open_read(path, sharing);
  events_.push_back({EventKind::kOpenRead, path, r.error});
  if (r.error != 0) return r;
  const Handle h = next_handle_++;
  open_[h] = {r.handle, -1, false, 0};
  return {0, h};
}

OpenResult CheckHost::open_write(const std::string& path) {
  const std::string name = native_path(path);
  auto refuse = [&](int error) {
    events_.push_back({EventKind::kCreate, path, error});
    return OpenResult{error, -1};
  };
  const std::string identity = probe_.identity(name);
  int made = made_index(identity);
  const bool existed = made >= 0 || probe_.kind(name) != PathKind::kNone;
  if (made < 0) {
    const int error = probe_.create_error(name);
    if (error != 0) return refuse(error);
    made_.push_back({identity, {}, path});
    made = static_cast<int>(made_.size()) - 1;
  }
  events_.push_back({EventKind::kCreate, path, 0});
  const Handle h = next_handle_++;
  open_[h] = {-1, made, true, 0};
  return {0, h, !existed};
}

FileIdentity CheckHost::identify_open(Handle h) {
  const auto it = open_.find(h);
  if (it == open_.end()) return {EBADF, FileKind::kOther, 0, 0};
  return identify(made_[it->second.made].path);
}

int CheckHost::truncate(Handle h) {
  const auto it = open_.find(h);
  if (it == open_.end() || !it->second.writing) return EBADF;
  made_[it->second.made].bytes.clear();
  return 0;
}

IoResult CheckHost::read_block(Handle h, char* buffer, std::size_t max) {
  const auto it = open_.find(h);
  if (it == open_.end()) return {EBADF, 0};
  Open& open = it->second;
  if (open.inner >= 0) return files_.read_block(open.inner, buffer, max);
  if (open.writing) return {EBADF, 0};
  const std::string& bytes = made_[open.made].bytes;
  const std::size_t n = std::min(max, bytes.size() - std::min(open.offset, bytes.size()));
  std::memcpy(buffer, bytes.data() + open.offset, n);
  open.offset += n;
  return {0, n};
}

IoResult CheckHost::write(Handle h, const char* data, std::size_t n) {
  const auto it = open_.find(h);
  if (it == open_.end() || !it->second.writing) return {EBADF, 0};
  made_[it->second.made].bytes.append(data, n);
  return {0, n};
}

int CheckHost::close(Handle h) {
  const auto it = open_.find(h);
  if (it == open_.end()) return EBADF;
  const Open open = it->second;
  open_.erase(it);
  events_.push_back({open.writing ? EventKind::kCloseWrite : EventKind::kCloseRead, {}});
  return open.inner >= 0 ? files_.close(open.inner) : 0;
}

}  // namespace mirzel
