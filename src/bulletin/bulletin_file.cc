// Writing bulletin files.
#include "bulletin/bulletin_file.h"

#include "failure/errno_map.h"
#include "failure/run_end.h"
#include "files/file_table.h"
#include "host/path_name.h"
#include "run/run_state.h"

namespace mirzel {
namespace {

void stop_on(RunState& state, int error) {
  if (error != 0) fatal_stop(state, failure_for_errno(FileOp::kWrite, error));
}

}  // namespace

void open_output(RunState& state, const std::string& path, int number) {
  const PathVerdict verdict = check_path(path);
  if (verdict != PathVerdict::kOk) fatal_stop(state, failure_for_path(verdict));
  const OpenResult r = state.host.create_write(path);
  if (r.error != 0) fatal_stop(state, failure_for_errno(FileOp::kCreate, r.error));
  state.files.open_writing(number, r.handle);
}

void write_line(RunState& state, int number, std::string_view text) {
  stop_on(state, state.files.write(number, text));
  stop_on(state, state.files.write(number, "\r\n"));
}

void close_output(RunState& state, int number) { stop_on(state, state.files.close(number).error); }

}  // namespace mirzel
