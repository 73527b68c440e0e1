// Loading MIRZEL.CFG.
#include "input/config.h"

#include <array>

#include "failure/run_end.h"
#include "input/input_file.h"

namespace mirzel {
namespace {

// Fills a Configuration from the file's lines in order: a table of pointers maps each line to the
// string that takes it, first for the nine header lines, then afresh for each record until
// at_end() finds no data. A check_break() with its own step number comes before each read.
constexpr int kFile = 1;

Step at(std::uint16_t number) { return {routine::kLoadCfg, number}; }

}  // namespace

Configuration load_cfg(RunContext& ctx) {
  Configuration loaded;
  ctx.check_break(at(1));
  InputFile file = open_input(ctx, kConfigName, kFile, Sharing::kDefault, FileRole::kConfig);

  // The free lines go to a slot nothing reads.
  RunConfig& cfg = loaded.run_config;
  std::string unused;
  std::array<std::string*, kHeaderLines> header;
  header.fill(&unused);
  header[kTopTextLine - 1] = &cfg.top_text;
  header[kBottomTextLine - 1] = &cfg.bottom_text;
  header[kStyleLetterLine - 1] = &cfg.style_letter;
  header[kBulletinPath1Line - 1] = &cfg.bulletin_path_1;
  header[kBulletinPath2Line - 1] = &cfg.bulletin_path_2;
  for (std::uint16_t i = 0; i < kHeaderLines; ++i) {
    ctx.check_break(at(0x10 + i));
    *header[i] = read_line(ctx, file);
    ctx.config_line_read(*header[i]);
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
    std::array<std::string*, kRecordLines> record;
    record.fill(&unused);
    record[static_cast<int>(RecordField::kNetName)] = &entry.net_name;
    record[static_cast<int>(RecordField::kLogPath)] = &entry.log_path;
    record[static_cast<int>(RecordField::kLogKind)] = &entry.log_kind;
    for (std::uint16_t i = 0; i < kRecordLines; ++i) {
      ctx.check_break(at(0x20 + i));
      *record[i] = read_line(ctx, file);
      ctx.config_line_read(*record[i]);
    }
    ctx.check_break(at(5));
    // Counted only once all five lines are in: data that ends inside a record stops the run in
    // read_line() before this.
    ++table.count;
  }
  ctx.check_break(at(6));
  close_input(ctx, file);
  ctx.config_loaded(table.count);
  return loaded;
}

}  // namespace mirzel
