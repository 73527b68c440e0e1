// A run played out on the board's files without writing any of them.
#include "check/check_host.h"

#include <errno.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "os/file_identity.h"
#include "stamp/mailer.h"

namespace mirzel {
namespace {

std::uint64_t round_up(std::uint64_t bytes, std::uint64_t block) {
  return (bytes + block - 1) / block * block;
}

}  // namespace

CheckHost::CheckHost(BoardFiles& files, RunLimits limits)
    : files_(files), limits_(std::move(limits)) {
  for (const int fd : limits_.open_descriptors) descriptors_[fd];
}

// A run that stops leaves its files to the end of the run; a read of the
// board still open (the check's own reads stop anywhere) is closed here.
CheckHost::~CheckHost() {
  for (const auto& [handle, open] : open_) {
    if (open.real >= 0) files_.close(open.real);
  }
}

int CheckHost::arm() {
  // A run opens /dev/null in place of each closed standard descriptor; it
  // lands on the lowest free number, which is that one.
  for (int fd = 0; fd <= 2; ++fd) {
    if (descriptors_.count(fd) != 0) continue;
    if (static_cast<std::uint64_t>(fd) >= limits_.descriptors) return EMFILE;
    descriptors_[fd] = "/dev/null";
  }
  return 0;
}

int CheckHost::take_interrupt() {
  if (!interrupt_) return 0;
  interrupt_ = false;
  // As a scheduler would stop a run that waits.
  return SIGTERM;
}

Handle CheckHost::take_descriptor(const std::string& holder) {
  int fd = 0;
  while (descriptors_.count(fd) != 0) ++fd;
  if (static_cast<std::uint64_t>(fd) >= limits_.descriptors) {
    limit_met_.open_descriptors.clear();
    limit_met_.holders.clear();
    for (const auto& [number, name] : descriptors_) {
      limit_met_.open_descriptors.push_back(number);
      limit_met_.holders.push_back(name);
    }
    return -1;
  }
  descriptors_[fd] = holder;
  return fd;
}

void CheckHost::release_descriptor(Handle h) { descriptors_.erase(h); }

int CheckHost::made_at(const CreateLook& look) const {
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    const Target& t = targets_[i];
    if (t.made && same_file(t.directory, look.directory) && t.name == look.name) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int CheckHost::rewritten_at(const std::string& path) {
  if (targets_.empty()) return -1;
  const FileIdentity id = files_.identify(path);
  if (id.error == 0) {
    for (std::size_t i = 0; i < targets_.size(); ++i) {
      const Target& t = targets_[i];
      if (!t.made && t.rewritten && same_file(t.identity, id)) return static_cast<int>(i);
    }
    return -1;
  }
  if (id.error != ENOENT) return -1;
  const CreateLook look = files_.look_create(path);
  return look.error == 0 && !look.exists ? made_at(look) : -1;
}

PlaceResult CheckHost::put_in_place(const Handle* handles, std::size_t count) {
  try {
    for (std::size_t i = 0; i < count; ++i) {
      const auto it = open_.find(handles[i]);
      if (it == open_.end() || it->second.target < 0) return {EBADF, i, false};
      targets_[static_cast<std::size_t>(it->second.target)].placed_at = it->second.path;
    }
  } catch (const std::bad_alloc&) {
    out_of_memory_ = true;
    return {ENOMEM, 0, false};
  }
  return {};
}

const FileHead* CheckHost::head_read(const std::string& path) const {
  const auto it = heads_.find(path);
  return it == heads_.end() ? nullptr : &it->second;
}

const std::string* CheckHost::written(const std::string& path) {
  // The last replacement put in place at the path is what it holds.
  for (auto t = targets_.rbegin(); t != targets_.rend(); ++t) {
    if (!t->placed_at.empty() && t->placed_at == path) return &t->bytes;
  }
  const int t = rewritten_at(path);
  return t < 0 ? nullptr : &targets_[t].bytes;
}

int CheckHost::stop_to_wait(WaitKind kind, const std::string& path) {
  wait_.kind = kind;
  wait_.path = path;
  // The run ends here as an interrupt ends it, with what it wrote so far.
  interrupt_ = true;
  return EINTR;
}

OpenResult CheckHost::open_read(const std::string& path, Sharing) {
  try {
    // A bulletin the run has written is read back as the run left it: the
    // bytes that went out to the file so far.
    if (const int t = rewritten_at(path); t >= 0) {
      const Handle fd = take_descriptor(path);
      if (fd < 0) return {EMFILE, -1};
      open_[fd] = {path, false, -1, t, 0};
      return {0, fd};
    }
    const ReadLook look = files_.look_read(path);
    if (look.error != 0) return {look.error, -1};
    // The number is taken before the open looks at the file's mode, or
    // waits at a FIFO.
    const Handle fd = take_descriptor(path);
    if (fd < 0) return {EMFILE, -1};
    if (look.kind == FileKind::kFifo) {
      release_descriptor(fd);
      if (look.fifo_error != 0) return {look.fifo_error, -1};
      return {stop_to_wait(WaitKind::kWriter, path), -1};
    }
    const OpenResult r = files_.open_read(path);
    if (r.error != 0) {
      release_descriptor(fd);
      return {r.error, -1};
    }
    Open& open = open_[fd] = {path, false, r.handle, -1, 0};
    if (look.kind == FileKind::kRegular) {
      if (const auto [head, first] = heads_.try_emplace(path); first) open.head = &head->second;
    }
    return {0, fd};
  } catch (const std::bad_alloc&) {
    out_of_memory_ = true;
    return {ENOMEM, -1};
  }
}

OpenResult CheckHost::open_write(const std::string& path) { return open_for_writing(path, true); }

OpenResult CheckHost::open_write_existing(const std::string& path) {
  return open_for_writing(path, false);
}

bool CheckHost::take_inode(std::uint64_t device, const SpaceLook& space) {
  std::uint64_t& made_there = inodes_taken_[device];
  if (limits_.write_limits && space.known && space.free_inodes <= made_there) return false;
  ++made_there;
  return true;
}

ReplacementResult CheckHost::open_replacement(const std::string& path, Handle) {
  try {
    // The directory is held open until the end, beside the new file.
    const Handle directory = take_descriptor("the directory of " + path);
    if (directory < 0) return {EMFILE, -1, {}};
    const Handle fd = take_descriptor(path);
    if (fd < 0) {
      release_descriptor(directory);
      return {EMFILE, -1, {}};
    }
    const CreateLook look = files_.look_create(path);
    const int error = look.error != 0                                             ? look.error
                      : look.exists && look.identity.kind == FileKind::kDirectory ? EISDIR
                                                                                  : 0;
    const std::uint64_t device = look.exists ? look.identity.device : look.directory.device;
    if (error != 0 || !take_inode(device, look.space)) {
      release_descriptor(fd);
      release_descriptor(directory);
      return {error != 0 ? error : ENOSPC, -1, {}};
    }
    Target t;
    // Neither made at a name nor rewritten: nothing the run reads meets it.
    t.identity = {0, FileKind::kRegular, device, kNoLimit - targets_.size()};
    t.space = look.space;
    targets_.push_back(std::move(t));
    open_[fd] = {path, true, -1, static_cast<int>(targets_.size()) - 1, 0, directory};
    FileIdentity replaces = look.identity;
    if (!look.exists) replaces = {ENOENT, FileKind::kOther, 0, 0};
    return {0, fd, replaces};
  } catch (const std::bad_alloc&) {
    out_of_memory_ = true;
    return {ENOMEM, -1, {}};
  }
}

OpenResult CheckHost::open_for_writing(const std::string& path, bool create) {
  try {
    // The kernel takes the number before it looks up the path.
    const Handle fd = take_descriptor(path);
    if (fd < 0) return {EMFILE, -1};
    const CreateLook look = files_.look_create(path);
    auto refuse = [&](int error) {
      release_descriptor(fd);
      return OpenResult{error, -1};
    };
    if (look.error != 0) return refuse(look.error);
    int target = -1;
    bool created = false;
    if (look.exists) {
      if (look.identity.kind == FileKind::kFifo)
        return refuse(stop_to_wait(WaitKind::kReader, path));
      for (std::size_t i = 0; i < targets_.size() && target < 0; ++i) {
        if (!targets_[i].made && same_file(targets_[i].identity, look.identity)) {
          target = static_cast<int>(i);
        }
      }
      if (target < 0) {
        Target t;
        t.identity = look.identity;
        t.allocated = look.allocated;
        t.space = look.space;
        targets_.push_back(std::move(t));
        target = static_cast<int>(targets_.size()) - 1;
      }
    } else if (!create) {
      return refuse(ENOENT);
    } else if ((target = made_at(look)) < 0) {
      // Each file the run makes takes an inode of its file system.
      if (!take_inode(look.directory.device, look.space)) return refuse(ENOSPC);
      Target t;
      // A file not made yet has no inode: it gets one from the top of the
      // range, which no file system hands out, so it names no other file.
      t.identity = {0, FileKind::kRegular, look.directory.device, kNoLimit - targets_.size()};
      t.made = true;
      t.directory = look.directory;
      t.name = look.name;
      t.rewritten = true;
      t.space = look.space;
      targets_.push_back(std::move(t));
      target = static_cast<int>(targets_.size()) - 1;
      created = true;
    }
    open_[fd] = {path, true, -1, target, 0};
    return {0, fd, created};
  } catch (const std::bad_alloc&) {
    out_of_memory_ = true;
    return {ENOMEM, -1};
  }
}

FileIdentity CheckHost::identify(const std::string& path) {
  try {
    const FileIdentity id = files_.identify(path);
    if (id.error != ENOENT || targets_.empty()) return id;
    const CreateLook look = files_.look_create(path);
    if (look.error != 0 || look.exists) return id;
    const int t = made_at(look);
    return t < 0 ? id : targets_[static_cast<std::size_t>(t)].identity;
  } catch (const std::bad_alloc&) {
    out_of_memory_ = true;
    return {ENOMEM, FileKind::kOther, 0, 0};
  }
}

FileIdentity CheckHost::identify_open(Handle h) {
  const auto it = open_.find(h);
  if (it == open_.end()) return {EBADF, FileKind::kOther, 0, 0};
  if (it->second.target >= 0) return targets_[static_cast<std::size_t>(it->second.target)].identity;
  return identify(it->second.path);
}

int CheckHost::truncate(Handle h) {
  const auto it = open_.find(h);
  if (it == open_.end() || !it->second.writing) return EBADF;
  Target& t = targets_[static_cast<std::size_t>(it->second.target)];
  t.bytes.clear();
  t.rewritten = true;
  // The blocks the old bytes held are free again.
  if (t.space.known) {
    const auto [room, fresh] = room_.try_emplace(t.identity.device, t.space.free_bytes);
    room->second += t.allocated;
  }
  t.allocated = 0;
  return 0;
}

IoResult CheckHost::put(Target& t, const char* data, std::size_t n) {
  const std::uint64_t size = t.bytes.size();
  std::size_t take = n;
  int error = 0;
  if (limits_.write_limits && size + n > limits_.file_size) {
    // The kernel takes what fits below the limit, then refuses: EFBIG.
    take = static_cast<std::size_t>(limits_.file_size > size ? limits_.file_size - size : 0);
    error = EFBIG;
  }
  std::uint64_t* room = nullptr;
  if (limits_.write_limits && t.space.known) {
    room = &room_.try_emplace(t.identity.device, t.space.free_bytes).first->second;
    // The file may grow to the whole blocks it holds and those still free.
    const std::uint64_t most = (t.allocated + *room) / t.space.block * t.space.block;
    const std::uint64_t fit = most > size ? most - size : 0;
    if (fit < take) {
      take = static_cast<std::size_t>(fit);
      error = ENOSPC;
      limit_met_.free_bytes = t.space.free_bytes;
    }
  }
  t.bytes.append(data, take);
  if (room != nullptr) {
    const std::uint64_t now = round_up(t.bytes.size(), t.space.block);
    if (now > t.allocated) {
      *room -= std::min(*room, now - t.allocated);
      t.allocated = now;
    }
  }
  return {error, take};
}

IoResult CheckHost::write(Handle h, const char* data, std::size_t n) {
  const auto it = open_.find(h);
  if (it == open_.end() || !it->second.writing) return {EBADF, 0};
  Target& t = targets_[static_cast<std::size_t>(it->second.target)];
  // A device takes what it is given (/dev/null); it keeps nothing to read back.
  if (t.identity.kind == FileKind::kDevice) return {0, n};
  try {
    return put(t, data, n);
  } catch (const std::bad_alloc&) {
    out_of_memory_ = true;
    return {ENOMEM, 0};
  }
}

IoResult CheckHost::read_block(Handle h, char* buffer, std::size_t max) {
  const auto it = open_.find(h);
  if (it == open_.end() || it->second.writing) return {EBADF, 0};
  Open& open = it->second;
  if (open.target >= 0) {
    const std::string& bytes = targets_[static_cast<std::size_t>(open.target)].bytes;
    const std::size_t n = std::min(max, bytes.size() - std::min(open.offset, bytes.size()));
    std::memcpy(buffer, bytes.data() + open.offset, n);
    open.offset += n;
    return {0, n};
  }
  const IoResult r = files_.read_block(open.real, buffer, max);
  try {
    if (open.head != nullptr && r.error == 0) {
      std::string& head = open.head->bytes;
      if (r.count == 0) open.head->whole = true;
      head.append(buffer, std::min(r.count, kRecordHeadSize - head.size()));
      if (head.size() == kRecordHeadSize || r.count == 0) open.head = nullptr;
    }
    if (r.error != kWouldWait) return r;
    return {stop_to_wait(WaitKind::kRead, open.path), 0};
  } catch (const std::bad_alloc&) {
    out_of_memory_ = true;
    return {ENOMEM, 0};
  }
}

int CheckHost::close(Handle h) {
  const auto it = open_.find(h);
  if (it == open_.end()) return EBADF;
  if (it->second.real >= 0) files_.close(it->second.real);
  if (it->second.directory >= 0) release_descriptor(it->second.directory);
  open_.erase(it);
  release_descriptor(h);
  return 0;
}

}  // namespace mirzel
