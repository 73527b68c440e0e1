// The in-memory host.
#include "support/fake_host.h"

#include <errno.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "host/console_text.h"
#include "host/path_name.h"

namespace mirzel::testing {

// Plays the machine in memory. Files, directories, links and FIFO marks live in maps keyed by
// native path, and an open call gives a handle that refers to the name its path resolves to. A
// file call is logged in `calls`, then asks fault_for whether it must fail, and only then touches
// the maps. A handle that is unknown or opened the wrong way gives EBADF and an entry in
// `stray_calls`. Bytes written through a replacement handle stay apart from the files until
// put_in_place copies them over.
std::string caret_form(std::string_view text) {
  std::string out;
  char spelled[kMaxSpelling];
  for (const char c : text) out.append(spelled, spell_byte(static_cast<unsigned char>(c), spelled));
  return out;
}

void FakeHost::put_file(const std::string& path, std::string bytes) {
  files_[native_path(path)] = std::move(bytes);
}

void FakeHost::put_directory(const std::string& path) { directories_.insert(native_path(path)); }

void FakeHost::put_link(const std::string& path, const std::string& target) {
  links_[native_path(path)] = native_path(target);
}

// The bytes are served like a regular file's; the mark only changes the kind that identity_of
// reports.
void FakeHost::put_fifo(const std::string& path, std::string bytes) {
  put_file(path, std::move(bytes));
  fifos_.insert(native_path(path));
}

std::string FakeHost::resolve(const std::string& path) const {
  std::string name = native_path(path);
  // The bound ends a loop of links without an error: with a to b and b to a, resolving a stops
  // after eight hops, back at a.
  for (int hops = 0; hops < 8; ++hops) {
    const auto it = links_.find(name);
    if (it == links_.end()) break;
    name = it->second;
  }
  return name;
}

bool FakeHost::has_file(const std::string& path) const { return files_.count(resolve(path)) != 0; }

const std::string& FakeHost::file(const std::string& path) const {
  const auto it = files_.find(resolve(path));
  if (it == files_.end()) throw std::out_of_range("no file " + path);
  return it->second;
}

// Calls that failed by a fault are counted too, since they are logged before the fault is looked
// up.
std::size_t FakeHost::count(HostOp op) const {
  return static_cast<std::size_t>(
      std::count_if(calls.begin(), calls.end(), [op](const HostCall& c) { return c.op == op; }));
}

// Ask once per operation, since asking is what counts it. `at_call` numbers the calls of the
// operation on whatever path: with a path set and `at_call` 2, the fault fires only if the second
// such call is on that path. The first match in `faults` wins. `path` must already be in native
// form, because only the fault's own path is converted here.
const Fault* FakeHost::fault_for(HostOp op, const std::string& path) {
  const int nth = ++op_counts_[op];
  for (const Fault& f : faults) {
    if (f.op != op) continue;
    if (f.at_call != 0 && f.at_call != nth) continue;
    // A kPlace fault's path names the replacement that fails, not the call.
    if (op != HostOp::kPlace && !f.path.empty() && native_path(f.path) != path) continue;
    // A call broken off by EINTR implies a signal, so the next take_interrupt reports it.
    if (f.error == EINTR) pending_signal_ = interrupt_signal;
    return &f;
  }
  return nullptr;
}

// Starts above the three standard descriptors and reuses closed numbers, as POSIX open does.
Handle FakeHost::lowest_free() const {
  Handle h = 3;
  while (handles_.count(h) != 0) ++h;
  return h;
}

void FakeHost::stray(HostOp op, Handle h, std::size_t size) {
  stray_calls.push_back({op, "handle " + std::to_string(h), size});
}

void FakeHost::clear_screen() { ++clears; }

int FakeHost::write_console(std::string_view bytes) {
  calls.push_back({HostOp::kConsoleWrite, "", bytes.size()});
  console_writes.emplace_back(bytes);
  // A failed write is in `console_writes` but not in `console`; a fault with error 0 still fails,
  // as EIO.
  if (const Fault* f = fault_for(HostOp::kConsoleWrite, "")) return f->error ? f->error : EIO;
  console.append(bytes);
  return 0;
}

int FakeHost::write_console_line(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  return write_console(line);
}

int FakeHost::write_console_echo(std::string_view text) {
  return write_console_line(terminal ? caret_form(text) : std::string(text));
}

int FakeHost::arm() {
  ++arms;
  return arm_error;
}

int FakeHost::take_interrupt() {
  ++checks;
  // A signal left by an EINTR fault goes first and is handed out once. If this is also the check
  // numbered `interrupt_at_check`, that one is passed over, as the count has moved on by the next
  // call.
  if (pending_signal_ != 0) {
    const int signal = pending_signal_;
    pending_signal_ = 0;
    return signal;
  }
  return checks == interrupt_at_check ? interrupt_signal : 0;
}

OpenResult FakeHost::open_read(const std::string& path, Sharing sharing) {
  const std::string asked = native_path(path);
  calls.push_back({HostOp::kOpenRead, asked, 0});
  read_sharing.push_back(sharing);
  if (const Fault* f = fault_for(HostOp::kOpenRead, asked)) return {f->error, -1};
  const std::string name = resolve(asked);
  // A directory opens for reading without error; read_block is what refuses it with EISDIR.
  if (files_.count(name) == 0 && directories_.count(name) == 0) return {ENOENT, -1};
  const Handle h = lowest_free();
  handles_[h] = {name, false, 0};
  return {0, h};
}

OpenResult FakeHost::open_write(const std::string& path) { return open_for_writing(path, true); }

OpenResult FakeHost::open_write_existing(const std::string& path) {
  return open_for_writing(path, false);
}

// Both ways of opening are logged as kCreate, so a kCreate fault hits either. A link whose target
// is absent gets the target created, not a file under the link's name.
OpenResult FakeHost::open_for_writing(const std::string& path, bool may_create) {
  const std::string asked = native_path(path);
  calls.push_back({HostOp::kCreate, asked, 0});
  if (const Fault* f = fault_for(HostOp::kCreate, asked)) return {f->error, -1};
  const std::string name = resolve(asked);
  if (directories_.count(name) != 0) return {EISDIR, -1};
  const bool created = files_.count(name) == 0;
  if (created && !may_create) return {ENOENT, -1};
  opened_for_writing.push_back(name);
  // An existing file keeps its bytes until truncate().
  if (created) files_[name];
  const Handle h = lowest_free();
  handles_[h] = {name, true, 0};
  return {0, h, created};
}

// The file at `path` is left untouched and need not exist: the open still succeeds, and the
// identity returned then carries ENOENT.
ReplacementResult FakeHost::open_replacement(const std::string& path, Handle) {
  const std::string asked = native_path(path);
  calls.push_back({HostOp::kReplace, asked, 0});
  if (const Fault* f = fault_for(HostOp::kReplace, asked)) return {f->error, -1, {}};
  const std::string name = resolve(asked);
  if (directories_.count(name) != 0) return {EISDIR, -1, {}};
  const Handle h = lowest_free();
  handles_[h] = {name, true, 0, true};
  replacements_[h];
  return {0, h, identity_of(name)};
}

PlaceResult FakeHost::put_in_place(const Handle* handles, std::size_t count) {
  calls.push_back({HostOp::kPlace, "", count});
  // Every handle is checked before any file changes, so a bad one late in the list leaves the
  // earlier files alone too.
  for (std::size_t i = 0; i < count; ++i) {
    const auto it = handles_.find(handles[i]);
    if (it == handles_.end() || !it->second.replacement) {
      stray(HostOp::kPlace, handles[i], 0);
      return {EBADF, i, false};
    }
  }
  // All or none: a fault leaves every file as it was.
  if (const Fault* f = fault_for(HostOp::kPlace, "")) {
    std::size_t failed = 0;
    for (std::size_t i = 0; i < count; ++i) {
      // Handles hold resolved names, so the fault must name a link's target, not the link. When it
      // names none of the handles, index 0 is reported.
      if (handles_[handles[i]].path == native_path(f->path)) failed = i;
    }
    return {f->error, failed, f->taken >= 0};
  }
  for (std::size_t i = 0; i < count; ++i) {
    const Open& open = handles_[handles[i]];
    // The bytes are copied and the handle stays open; later writes through it reach the file only
    // when it is placed again.
    files_[open.path] = replacements_[handles[i]];
    placed.push_back(open.path);
  }
  return {};
}

std::string& FakeHost::bytes_of(Handle h, const Open& open) {
  return open.replacement ? replacements_[h] : files_[open.path];
}

FileIdentity FakeHost::identity_of(const std::string& name) const {
  // Derived from the name alone, so two links to one file share an identity, and new contents do
  // not change it.
  const std::uint64_t inode = std::hash<std::string>{}(name);
  if (directories_.count(name) != 0) return {0, FileKind::kDirectory, 1, inode};
  if (files_.count(name) == 0) return {ENOENT, FileKind::kOther, 0, 0};
  return {0, fifos_.count(name) != 0 ? FileKind::kFifo : FileKind::kRegular, 1, inode};
}

FileIdentity FakeHost::identify(const std::string& path) {
  const std::string asked = native_path(path);
  calls.push_back({HostOp::kIdentify, asked, 0});
  if (const Fault* f = fault_for(HostOp::kIdentify, asked)) return {f->error, FileKind::kOther};
  return identity_of(resolve(asked));
}

FileIdentity FakeHost::identify_open(Handle h) {
  auto it = handles_.find(h);
  if (it == handles_.end()) {
    stray(HostOp::kIdentifyOpen, h, 0);
    return {EBADF, FileKind::kOther};
  }
  calls.push_back({HostOp::kIdentifyOpen, it->second.path, 0});
  if (const Fault* f = fault_for(HostOp::kIdentifyOpen, it->second.path)) {
    return {f->error, FileKind::kOther};
  }
  // Looked up by name at the time of the call: a replacement handle gets the identity of the file
  // it is to replace, or ENOENT while there is none.
  return identity_of(it->second.path);
}

int FakeHost::truncate(Handle h) {
  auto it = handles_.find(h);
  if (it == handles_.end() || !it->second.writing) {
    stray(HostOp::kTruncate, h, 0);
    return EBADF;
  }
  calls.push_back({HostOp::kTruncate, it->second.path, 0});
  if (const Fault* f = fault_for(HostOp::kTruncate, it->second.path)) return f->error;
  bytes_of(h, it->second).clear();
  return 0;
}

IoResult FakeHost::read_block(Handle h, char* buffer, std::size_t max) {
  auto it = handles_.find(h);
  if (it == handles_.end() || it->second.writing) {
    stray(HostOp::kRead, h, max);
    return {EBADF, 0};
  }
  Open& open = it->second;
  calls.push_back({HostOp::kRead, open.path, max});
  if (const Fault* f = fault_for(HostOp::kRead, open.path)) return {f->error, 0};
  if (directories_.count(open.path) != 0) return {EISDIR, 0};
  const std::string& data = files_[open.path];
  // The inner min keeps the subtraction from wrapping when the file has shrunk under the reader.
  // With 10 bytes and offset 6, up to 4 are left; cut to 4 bytes, it gives 4 - 4 = 0, which reads
  // as the end.
  std::size_t n = std::min(max, data.size() - std::min(open.offset, data.size()));
  if (block_limit != 0) n = std::min(n, block_limit);
  std::memcpy(buffer, data.data() + open.offset, n);
  open.offset += n;
  return {0, n};
}

IoResult FakeHost::write(Handle h, const char* data, std::size_t n) {
  auto it = handles_.find(h);
  if (it == handles_.end() || !it->second.writing) {
    stray(HostOp::kWrite, h, n);
    return {EBADF, 0};
  }
  Open& open = it->second;
  calls.push_back({HostOp::kWrite, open.path, n});
  std::size_t take = n;
  int error = 0;
  if (const Fault* f = fault_for(HostOp::kWrite, open.path)) {
    // A fault may take part of the data: `taken` 3 of 10 bytes stores three and returns the error
    // with the count 3. A negative `taken` stores nothing.
    take = f->taken >= 0 ? std::min(n, static_cast<std::size_t>(f->taken)) : 0;
    error = f->error;
  }
  // Writes go to the end, so an existing file opened without truncate() grows after its old bytes.
  bytes_of(h, open).append(data, take);
  return {error, take};
}

int FakeHost::close(Handle h) {
  auto it = handles_.find(h);
  if (it == handles_.end()) {
    stray(HostOp::kClose, h, 0);
    return EBADF;
  }
  calls.push_back({HostOp::kClose, it->second.path, 0});
  // Copied because the erase below destroys the entry it lives in. The handle is gone even when a
  // fault then reports an error, so a second close is a stray call.
  const std::string path = it->second.path;
  handles_.erase(it);
  // A replacement not put in place is dropped.
  replacements_.erase(h);
  if (const Fault* f = fault_for(HostOp::kClose, path)) return f->error;
  return 0;
}

}  // namespace mirzel::testing
