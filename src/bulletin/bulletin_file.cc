// Writing bulletin files.
#include "bulletin/bulletin_file.h"

#include <errno.h>

#include "failure/errno_map.h"
#include "failure/run_end.h"
#include "files/file_table.h"
#include "host/path_name.h"
#include "input/config.h"
#include "os/file_identity.h"
#include "state/run_context.h"

namespace mirzel {
namespace {

bool is_input_kind(FileKind kind) { return kind == FileKind::kRegular || kind == FileKind::kFifo; }

// Which input the open bulletin `opened` is: 0 for MIRZEL.CFG, k for the
// log of entry k-1, -1 for none. Each input is looked up now, at this
// open: nothing seen at an earlier open or pass is trusted, since a file
// may have been replaced since. Only regular files and FIFOs are inputs
// (devices are refused as inputs, directories cannot be written).
int input_named(Host& host, const FileIdentity& opened, const NetTable& table) {
  if (!is_input_kind(opened.kind)) return -1;
  auto same = [&](const std::string& path) {
    const FileIdentity input = host.identify(path);
    return input.error == 0 && is_input_kind(input.kind) && same_file(input, opened);
  };
  if (same(kConfigName)) return 0;
  for (std::int16_t i = 0; i < table.count; ++i) {
    if (same(table.entries[i].log_path)) return i + 1;
  }
  return -1;
}

// Where a bulletin's failure was met: its create, or its write.
FailureSite bulletin_site(FileOp op, std::string_view path, int error) {
  FailureSite site;
  site.role = FileRole::kBulletin;
  site.op = op;
  site.path = path;
  site.error = error;
  return site;
}

void stop_on(RunContext& ctx, int number, int error) {
  if (error == 0) return;
  FileTable& files = ctx.files();
  ctx.bulletin_took(files.taken(number));
  // A signal cut the write short: the file keeps what it took, the table
  // has closed it, and the run ends with the interrupt.
  if (error == EINTR) ctx.check_break();
  fatal_stop(
      ctx, failure_for_errno(FileOp::kWrite, error),
      bulletin_site(FileOp::kWrite, files.name(number), files.cut_short(number) ? 0 : error));
}

// mirzel --keep-last-good: the bulletin goes to a new file that takes the
// place of what `path` leads to only at a normal end of the run. `existing`
// is the file there, open as `number` and compared with the inputs
// already (`opened`), or -1 when there is none.
void open_replacing(RunContext& ctx, const std::string& path, int number, Handle existing,
                    const FileIdentity& opened) {
  Host& host = ctx.host();
  const ReplacementResult r = host.open_replacement(path, existing);
  // The file there is only looked at; the new one takes its mode and owner.
  if (existing >= 0) ctx.files().close(number);
  if (r.error != 0) {
    fatal_stop(ctx, failure_for_errno(FileOp::kCreate, r.error),
               bulletin_site(FileOp::kCreate, path, r.error));
  }
  // The name must still lead to the file that was compared with the
  // inputs: one swapped in meanwhile is refused as an input is.
  if (existing >= 0 && (r.replaces.error != 0 || !same_file(r.replaces, opened))) {
    host.close(r.handle);
    fatal_stop(ctx, FailureCode::kPathFileAccess, bulletin_site(FileOp::kCreate, path, 0));
  }
  ctx.files().open_replacing(number, r.handle, path);
  ctx.bulletin_opened(existing >= 0 ? BulletinFate::kReplaced : BulletinFate::kCreated);
}

}  // namespace

void open_output(RunContext& ctx, const std::string& path, int number, const NetTable& table) {
  Host& host = ctx.host();
  if (const PathCheck check = check_path_rules(path); check.verdict != PathVerdict::kOk) {
    FailureSite site = bulletin_site(FileOp::kCreate, path, 0);
    site.path_check = check;
    fatal_stop(ctx, failure_for_path(check.verdict), site);
  }
  auto stop_create = [&](int error) {
    fatal_stop(ctx, failure_for_errno(FileOp::kCreate, error),
               bulletin_site(FileOp::kCreate, path, error));
  };
  // Kept until the end, a bulletin is not made at its name: only a file
  // that is there is opened, to be looked at.
  const bool keep = ctx.bulletin_mode() == BulletinMode::kKeepLastGood;
  OpenResult r;
  for (;;) {
    r = keep ? host.open_write_existing(path) : host.open_write(path);
    if (r.error != EINTR) break;
    // A signal ended an open that waited (a FIFO with no reader).
    ctx.check_break();
  }
  if (keep && r.error == ENOENT) return open_replacing(ctx, path, number, -1, {});
  if (r.error != 0) stop_create(r.error);
  // The file table holds it from here, so that whatever stops the run
  // now, the end of the run closes it (with nothing to write out).
  ctx.files().open_writing(number, r.handle, path);
  // Open, then compare, then cut: what is compared is the file this
  // descriptor holds, so no name swapped in meanwhile can turn the cut onto
  // an input. A file the open has just made is no input.
  if (!r.created) {
    const FileIdentity opened = host.identify_open(r.handle);
    if (opened.error != 0) stop_create(opened.error);
    if (const int input = input_named(host, opened, table); input >= 0) {
      ctx.files().close(number);
      FailureSite site = bulletin_site(FileOp::kCreate, path, 0);
      site.input = input;
      fatal_stop(ctx, FailureCode::kPathFileAccess, site);
    }
    // FIFOs and devices have nothing to cut, and are written in place.
    if (keep && opened.kind == FileKind::kRegular) {
      return open_replacing(ctx, path, number, r.handle, opened);
    }
    if (opened.kind == FileKind::kRegular) {
      int error = 0;
      while ((error = host.truncate(r.handle)) == EINTR) ctx.check_break();
      if (error != 0) stop_create(error);
    }
  }
  ctx.bulletin_opened(r.created ? BulletinFate::kCreated : BulletinFate::kReplaced);
}

void write_line(RunContext& ctx, int number, std::string_view text, std::size_t indent) {
  FileTable& files = ctx.files();
  if (indent != 0) stop_on(ctx, number, files.write(number, std::string(indent, ' ')));
  stop_on(ctx, number, files.write(number, text));
  stop_on(ctx, number, files.write(number, "\r\n"));
}

void close_output(RunContext& ctx, int number) {
  FileTable& files = ctx.files();
  const int error = files.close(number).error;
  ctx.bulletin_took(files.taken(number));
  stop_on(ctx, number, error);
}

}  // namespace mirzel
