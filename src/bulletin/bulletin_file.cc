// Writing bulletin files.
#include "bulletin/bulletin_file.h"

#include <errno.h>

#include "failure/errno_map.h"
#include "failure/run_end.h"
#include "files/file_table.h"
#include "host/path_name.h"
#include "input/config.h"
#include "run/run_state.h"

namespace mirzel {
namespace {

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

// Whether `path` names the configuration file or the log of any entry:
// replacing it would destroy what the run reads. Only regular files and
// FIFOs are inputs (devices are refused as inputs, directories cannot be
// replaced). A path that names nothing yet cannot be an input.
bool names_an_input(RunState& state, const std::string& path) {
  const FileIdentity bulletin = state.host.identify(path);
  if (bulletin.error != 0) return false;
  if (bulletin.kind != FileKind::kRegular && bulletin.kind != FileKind::kFifo) return false;
  auto is_it = [&](const std::string& input) {
    if (check_path(input) != PathVerdict::kOk) return false;
    const FileIdentity id = state.host.identify(input);
    return id.error == 0 && same_file(id, bulletin);
  };
  if (is_it(kConfigName)) return true;
  const NetTable& table = state.net_table;
  for (std::int16_t i = 0; i < table.count; ++i) {
    if (is_it(table.entries[i].log_path)) return true;
  }
  return false;
}

void stop_on(RunState& state, int error) {
  if (error == 0) return;
  // A signal cut the write short: the file keeps what it took, the table
  // has closed it, and the run ends with the interrupt.
  if (error == EINTR) check_break(state);
  fatal_stop(state, failure_for_errno(FileOp::kWrite, error));
}

}  // namespace

void open_output(RunState& state, const std::string& path, int number) {
  const PathVerdict verdict = check_path(path);
  if (verdict != PathVerdict::kOk) fatal_stop(state, failure_for_path(verdict));
  if (names_an_input(state, path)) fatal_stop(state, FailureCode::kPathFileAccess);
  OpenResult r;
  for (;;) {
    r = state.host.create_write(path);
    if (r.error != EINTR) break;
    // A signal ended an open that waited (a FIFO with no reader).
    check_break(state);
  }
  if (r.error != 0) fatal_stop(state, failure_for_errno(FileOp::kCreate, r.error));
  state.files.open_writing(number, r.handle);
}

void write_line(RunState& state, int number, std::string_view text, std::size_t indent) {
  if (indent != 0) stop_on(state, state.files.write_repeated(number, ' ', indent));
  stop_on(state, state.files.write(number, text));
  stop_on(state, state.files.write(number, "\r\n"));
}

void close_output(RunState& state, int number) { stop_on(state, state.files.close(number).error); }

}  // namespace mirzel
