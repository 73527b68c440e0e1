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
  Configuration loaded;
  ctx.check_break(at(1));
  InputFile file = open_input(ctx, kConfigName, kFile, Sharing::kDefault, FileRole::kConfig);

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
    ctx.check_break(at(0x10 + i));
    *header[i] = read_line(ctx, file);
    ctx.config_line_read();
  }

  NetTable& table = loaded.net_table;
  ctx.check_break(at(2));
  table.count = 0;
  for (;;) {
    ctx.check_break(at(3));
    if (at_end(ctx, file)) break;
    // The table has eleven slots; the check comes before the record's
    // first byte is read.
    ctx.check_break(at(4));
    if (table.count >= kNetSlots) {
      FailureSite site;
      site.role = FileRole::kConfig;
      site.op = FileOp::kRead;
      site.path = kConfigName;
      site.config_line = file.lines_read + 1;
      fatal_stop(ctx, FailureCode::kSubscriptOutOfRange, site);
    }
    NetEntry& entry = table.entries[table.count];
    std::string* const record[5] = {&entry.net_name, &entry.log_path, &entry.log_kind, &unused,
                                    &unused};
    for (std::uint16_t i = 0; i < 5; ++i) {
      ctx.check_break(at(0x20 + i));
      *record[i] = read_line(ctx, file);
      ctx.config_line_read();
    }
    ctx.check_break(at(5));
    ++table.count;
  }
  ctx.check_break(at(6));
  close_input(ctx, file);
  ctx.config_loaded(table.count);
  return loaded;
}

}  // namespace mirzel
