// Building the failure report.
#include "failure/report.h"

namespace mirzel {

std::string location_text(Step step) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(9, ':');
  for (int i = 0; i < 4; ++i) {
    out[3 - i] = kHex[(step.routine >> (4 * i)) & 0xF];
    out[8 - i] = kHex[(step.number >> (4 * i)) & 0xF];
  }
  return out;
}

std::string failure_report(FailureCode code, Step step) {
  std::string out = "\r\n";
  out += failure_message(code);
  out += " in ";
  // No line numbers are kept: the fixed words stand where one would be.
  out += "line ";
  out += "No line number in ";
  out += "module ";
  out += "MIRZEL  ";
  out += " at address ";
  out += location_text(step);
  out += "\r\n";
  return out;
}

std::string setup_report(FailureCode code) {
  std::string out = "\r\n";
  out += failure_message(code);
  out += "\r\n";
  return out;
}

}  // namespace mirzel
