// Opening the run's inputs, and what stops their reading.
#include "input/input_file.h"

#include <errno.h>

#include "failure/errno_map.h"
#include "failure/run_end.h"
#include "files/file_table.h"
#include "host/path_name.h"

namespace mirzel {
namespace {

// Where a read of `in` failed: in MIRZEL.CFG, the line being read.
FailureSite read_site(RunContext& ctx, const InputFile& in, int error) {
  FailureSite site;
  site.role = in.role;
  site.op = FileOp::kRead;
  site.path = ctx.files().name(in.number);
  site.error = error;
  site.network = in.network;
  site.config_line = in.role == FileRole::kConfig ? in.lines_read + 1 : 0;
  return site;
}

}  // namespace

IoResult RunBlocks::operator()(char* buffer, std::size_t max) {
  IoResult r;
  do {
    ctx_.check_break();
    r = ctx_.host().read_block(handle_, buffer, max);
  } while (r.error == EINTR);
  // A FIFO's writer that closes while the read waits ends the read with no
  // data even when a signal came first: the interrupt then wins over the
  // end of the data it would otherwise be.
  if (r.error == 0 && r.count == 0) ctx_.check_break();
  return r;
}

InputFile open_input(RunContext& ctx, const std::string& path, int number, Sharing sharing,
                     FileRole role, int network) {
  FailureSite site;
  site.role = role;
  site.op = FileOp::kOpenRead;
  site.path = path;
  site.network = network;
  if (const PathCheck check = check_path_rules(path); check.verdict != PathVerdict::kOk) {
    site.path_check = check;
    fatal_stop(ctx, failure_for_path(check.verdict), site);
  }
  OpenResult r;
  for (;;) {
    r = ctx.host().open_read(path, sharing);
    if (r.error != EINTR) break;
    // A signal ended an open that waited (a FIFO with no writer).
    ctx.check_break();
  }
  if (r.error != 0) {
    site.error = r.error;
    fatal_stop(ctx, failure_for_errno(FileOp::kOpenRead, r.error), site);
  }
  ctx.files().open_reading(number, r.handle, path);
  return InputFile(ctx, number, r.handle, role, network);
}

void stop_reading(RunContext& ctx, const InputFile& in, const LineResult& result) {
  FailureCode code = FailureCode::kInputPastEnd;
  int error = 0;
  if (result.status == LineStatus::kTooLong) code = FailureCode::kOutOfStringSpace;
  if (result.status == LineStatus::kFailed) {
    error = result.error;
    code = failure_for_errno(FileOp::kRead, error);
  }
  fatal_stop(ctx, code, read_site(ctx, in, error));
}

bool at_end(RunContext& ctx, InputFile& in) {
  const LineResult r = in.reader.look_ahead(in.source);
  if (r.status == LineStatus::kFailed) stop_reading(ctx, in, r);
  return r.status == LineStatus::kEnd;
}

void close_input(RunContext& ctx, InputFile& in) {
  ctx.line_room() = in.reader.give_up_room();
  // Nothing is written to an input, so what its close reports does not
  // matter to the run.
  ctx.files().close(in.number);
}

}  // namespace mirzel
