// Writing bulletin files.
#include "bulletin/bulletin_file.h"

#include <errno.h>

#include "failure/errno_map.h"
#include "failure/run_end.h"
#include "files/file_table.h"
#include "host/path_name.h"
#include "input/config.h"
#include "state/run_context.h"

namespace mirzel {
namespace {

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

bool is_input_kind(FileKind kind) { return kind == FileKind::kRegular || kind == FileKind::kFifo; }

// Which input the open bulletin `opened` is: 0 for MIRZEL.CFG, k for the
// log of entry k-1, -1 for none. Each input is looked up now, at this
// open: nothing seen at an earlier open or pass is trusted, since a file
// may have been replaced since. Only regular files and FIFOs are inputs
// (devices are refused as inputs, directories cannot be written).
int input_named(RunContext& ctx, const FileIdentity& opened, const NetTable& table) {
  if (!is_input_kind(opened.kind)) return -1;
  auto same = [&](const std::string& path) {
    const FileIdentity input = ctx.host.identify(path);
    return input.error == 0 && is_input_kind(input.kind) && same_file(input, opened);
  };
  if (same(kConfigName)) return 0;
  for (std::int16_t i = 0; i < table.count; ++i) {
    if (same(table.entries[i].log_path)) return i + 1;
  }
  return -1;
}

void stop_on(RunContext& ctx, int number, int error) {
  if (error == 0) return;
  ctx.account.passes.back().bytes = ctx.files.taken(number);
  // A signal cut the write short: the file keeps what it took, the table
  // has closed it, and the run ends with the interrupt.
  if (error == EINTR) check_break(ctx);
  fatal_stop_on_file(ctx, failure_for_errno(FileOp::kWrite, error), number, FileOp::kWrite,
                     ctx.files.cut_short(number) ? 0 : error);
}

// mirzel --keep-last-good: the bulletin goes to a new file that takes the
// place of what `path` leads to only at a normal end of the run. `existing`
// is the file there, open as `number` and compared with the inputs
// already (`opened`), or -1 when there is none.
void open_replacing(RunContext& ctx, const std::string& path, int number, Handle existing,
                    const FileIdentity& opened) {
  const ReplacementResult r = ctx.host.open_replacement(path, existing);
  // The file there is only looked at; the new one takes its mode and owner.
  if (existing >= 0) ctx.files.close(number);
  if (r.error != 0) {
    fatal_stop(ctx, failure_for_errno(FileOp::kCreate, r.error),
               {FileRole::kBulletin, FileOp::kCreate, path, r.error});
  }
  // The name must still lead to the file that was compared with the
  // inputs: one swapped in meanwhile is refused as an input is.
  if (existing >= 0 && (r.replaces.error != 0 || !same_file(r.replaces, opened))) {
    ctx.host.close(r.handle);
    fatal_stop(ctx, FailureCode::kPathFileAccess, {FileRole::kBulletin, FileOp::kCreate, path, 0});
  }
  ctx.files.open_replacing(number, r.handle, path);
  ctx.account.passes.back().fate = existing >= 0 ? BulletinFate::kReplaced : BulletinFate::kCreated;
}

}  // namespace

void open_output(RunContext& ctx, const std::string& path, int number, const NetTable& table) {
  const PathCheck check = check_path_rules(path);
  if (check.verdict != PathVerdict::kOk) {
    fatal_stop(ctx, failure_for_path(check.verdict),
               {FileRole::kBulletin, FileOp::kCreate, path, 0, check});
  }
  PassAccount& pass = ctx.account.passes.back();
  // Kept until the end, a bulletin is not made at its name: only a file
  // that is there is opened, to be looked at.
  const bool keep = ctx.bulletin_mode == BulletinMode::kKeepLastGood;
  OpenResult r;
  for (;;) {
    r = keep ? ctx.host.open_write_existing(path) : ctx.host.open_write(path);
    if (r.error != EINTR) break;
    // A signal ended an open that waited (a FIFO with no reader).
    check_break(ctx);
  }
  if (keep && r.error == ENOENT) return open_replacing(ctx, path, number, -1, {});
  if (r.error != 0) {
    fatal_stop(ctx, failure_for_errno(FileOp::kCreate, r.error),
               {FileRole::kBulletin, FileOp::kCreate, path, r.error});
  }
  // The file table holds it from here, so that whatever stops the run
  // now, the end of the run closes it (with nothing to write out).
  ctx.files.open_writing(number, r.handle, path);
  // Open, then compare, then cut: what is compared is the file this
  // descriptor holds, so no name swapped in meanwhile can turn the cut onto
  // an input. A file the open has just made is no input.
  if (!r.created) {
    const FileIdentity opened = ctx.host.identify_open(r.handle);
    if (opened.error != 0) {
      fatal_stop(ctx, failure_for_errno(FileOp::kCreate, opened.error),
                 {FileRole::kBulletin, FileOp::kCreate, path, opened.error});
    }
    if (const int input = input_named(ctx, opened, table); input >= 0) {
      ctx.files.close(number);
      FileFault fault{FileRole::kBulletin, FileOp::kCreate, path, 0};
      fault.input = input;
      fatal_stop(ctx, FailureCode::kPathFileAccess, fault);
    }
    // FIFOs and devices have nothing to cut, and are written in place.
    if (keep && opened.kind == FileKind::kRegular) {
      return open_replacing(ctx, path, number, r.handle, opened);
    }
    if (opened.kind == FileKind::kRegular) {
      int error = 0;
      while ((error = ctx.host.truncate(r.handle)) == EINTR) check_break(ctx);
      if (error != 0) {
        fatal_stop(ctx, failure_for_errno(FileOp::kCreate, error),
                   {FileRole::kBulletin, FileOp::kCreate, path, error});
      }
    }
  }
  pass.fate = r.created ? BulletinFate::kCreated : BulletinFate::kReplaced;
}

void write_line(RunContext& ctx, int number, std::string_view text, std::size_t indent) {
  if (indent != 0) stop_on(ctx, number, ctx.files.write_repeated(number, ' ', indent));
  stop_on(ctx, number, ctx.files.write(number, text));
  stop_on(ctx, number, ctx.files.write(number, "\r\n"));
}

void close_output(RunContext& ctx, int number) {
  const int error = ctx.files.close(number).error;
  ctx.account.passes.back().bytes = ctx.files.taken(number);
  stop_on(ctx, number, error);
}

}  // namespace mirzel
