// Where each value stands in MIRZEL.CFG: nine header lines, then a record
// of five lines for each network, at most eleven. Lines count from 1,
// networks from 0.
#ifndef MIRZEL_INPUT_CONFIG_LAYOUT_H_
#define MIRZEL_INPUT_CONFIG_LAYOUT_H_

namespace mirzel {

inline constexpr int kHeaderLines = 9;
inline constexpr int kRecordLines = 5;
inline constexpr int kNetSlots = 11;

// The header lines a run keeps; lines 1 to 3 and 9 are free text.
inline constexpr int kTopTextLine = 4;
inline constexpr int kBottomTextLine = 5;
inline constexpr int kStyleLetterLine = 6;
inline constexpr int kBulletinPath1Line = 7;
inline constexpr int kBulletinPath2Line = 8;

// The lines of a record a run keeps, from its first; the last two are
// free text.
enum class RecordField { kNetName = 0, kLogPath = 1, kLogKind = 2 };

// The line of `field` in the record of `network`.
constexpr int line_of(int network, RecordField field) {
  return kHeaderLines + 1 + kRecordLines * network + static_cast<int>(field);
}

// The network whose record holds `line`; -1 for a header line.
constexpr int record_of(int line) {
  return line <= kHeaderLines ? -1 : (line - kHeaderLines - 1) / kRecordLines;
}

}  // namespace mirzel

#endif  // MIRZEL_INPUT_CONFIG_LAYOUT_H_
