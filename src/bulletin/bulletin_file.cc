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

// Looks up the configuration file and each log once; a log path met
// before is not looked up again.
void identify_inputs(RunState& state) {
  if (state.inputs_identified) return;
  state.inputs_identified = true;
  state.input_ids[0] = state.host.identify(kConfigName);
  const NetTable& table = state.net_table;
  for (std::int16_t i = 0; i < table.count; ++i) {
    FileIdentity& id = state.input_ids[static_cast<std::size_t>(i) + 1];
    id = {ENOENT, FileKind::kOther, 0, 0};
    bool seen = false;
    for (std::int16_t k = 0; k < i && !seen; ++k)
      seen = table.entries[k].log_path == table.entries[i].log_path;
    if (!seen) {
      id = state.host.identify(table.entries[i].log_path);
      state.input_id_fresh[static_cast<std::size_t>(i) + 1] = true;
    }
  }
}

// Whether `path` names the configuration file or the log of any entry:
// replacing it would destroy what the run reads. Only regular files and
// FIFOs are inputs (devices are refused as inputs, directories cannot be
// replaced). A path that names nothing yet cannot be an input.
bool names_an_input(RunState& state, const std::string& path) {
  const FileIdentity bulletin = state.host.identify(path);
  if (bulletin.error != 0) return false;
  if (bulletin.kind != FileKind::kRegular && bulletin.kind != FileKind::kFifo) return false;
  identify_inputs(state);
  const std::size_t inputs = 1 + static_cast<std::size_t>(state.net_table.count);
  for (std::size_t i = 0; i < inputs; ++i) {
    const FileIdentity& id = state.input_ids[i];
    if (id.error == 0 && same_file(id, bulletin)) return true;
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
