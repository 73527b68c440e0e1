// The stamp line.
#include "stamp/stamp.h"

namespace mirzel {
namespace {

constexpr const char* kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// `value` in at least `width` digits, filled with `fill`.
std::string padded(int value, std::size_t width, char fill) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), fill);
  return digits;
}

}  // namespace

std::string kind_p_date(const LocalTime& t) {
  std::string out = kDays[((t.weekday % 7) + 7) % 7];
  out += ' ';
  out += kMonths[((t.month - 1) % 12 + 12) % 12];
  out += ' ' + padded(t.day, 2, ' ') + ' ' + padded(t.hour, 2, '0') + ':' +
         padded(t.minute, 2, '0') + ':' + padded(t.second, 2, '0') + ' ' + padded(t.year, 4, '0');
  return out;
}

std::string kind_r_date(const LocalTime& t) {
  std::string out = "(";
  out += padded(t.year, 4, '0') + '-' + padded(t.month, 2, '0') + '-' + padded(t.day, 2, '0') +
         ' ' + padded(t.hour, 2, '0') + ':' + padded(t.minute, 2, '0') + ')';
  return out;
}

std::string stamp_line(char kind, std::string_view words, const LocalTime& t) {
  std::string line(words);
  if (!line.empty()) line += ' ';
  line += kind == 'R' ? kind_r_date(t) : kind_p_date(t);
  line += "\r\n";
  return line;
}

bool words_fit_a_line(std::string_view words) {
  for (const char c : words) {
    if (c == '\r' || c == '\n' || c == '\0' || c == '\x1a') return false;
  }
  return true;
}

}  // namespace mirzel
