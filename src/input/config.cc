// Loading MIRZEL.CFG.
#include "input/config.h"

#include "failure/run_end.h"
#include "input/input_file.h"

namespace mirzel {
namespace {

constexpr int kFile = 1;

Step at(std::uint16_t number) { return {routine::kLoadCfg, number}; }

}  // namespace

Configuration load_cfg(RunContext& ctx) {
  RunAccount& account = ctx.account;
  Configuration loaded;
  check_break(ctx, at(1));
  open_input(ctx, kConfigName, kFile, Sharing::kDefault, FileRole::kConfig);

  // Lines 1 to 3 and 9 go to slots nothing reads.
  RunConfig& cfg = loaded.run_config;
  std::string unused;
  std::string* const header[9] = {&unused,
                                  &unused,
                                  &unused,
                                  &cfg.top_text,
                                  &cfg.bottom_text,
                                  &cfg.style_letter,
                                  &cfg.bulletin_path_1,
                                  &cfg.bulletin_path_2,
                                  &unused};
  for (std::uint16_t i = 0; i < 9; ++i) {
    check_break(ctx, at(0x10 + i));
    *header[i] = read_line(ctx, kFile);
    // Raised only after read_line returns, so a read that stops the run leaves the count at the
    // lines fully read.
    ++account.config_lines_read;
  }

  NetTable& table = loaded.net_table;
  check_break(ctx, at(2));
  table.count = 0;
  for (;;) {
    check_break(ctx, at(3));
    // at_end only peeks, so the record's first byte is still there for read_line. An extra CR LF
    // after the last record counts as data: it starts a new record, whose second read then stops
    // the run.
    if (at_end(ctx, kFile)) break;
    // The table has eleven slots; the check comes before the record's
    // first byte is read.
    check_break(ctx, at(4));
    if (table.count >= kNetSlots) fatal_stop(ctx, FailureCode::kSubscriptOutOfRange);
    NetEntry& entry = table.entries[table.count];
    std::string* const record[5] = {&entry.net_name, &entry.log_path, &entry.log_kind, &unused,
                                    &unused};
    // Each assignment copies the text, since the view read_line returns is valid only until the
    // next read.
    for (std::uint16_t i = 0; i < 5; ++i) {
      check_break(ctx, at(0x20 + i));
      *record[i] = read_line(ctx, kFile);
      ++account.config_lines_read;
    }
    check_break(ctx, at(5));
    // Counted once all five lines are in, so count never includes a partly read record.
    ++table.count;
  }
  check_break(ctx, at(6));
  close_input(ctx, kFile);
  account.config_loaded = true;
  account.networks = table.count;
  return loaded;
}

}  // namespace mirzel
