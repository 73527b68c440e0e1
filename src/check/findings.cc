// Warnings and notes on the texts of a board.
#include "check/findings.h"

#include <algorithm>

#include "bulletin/frames.h"
#include "bulletin/mail_time.h"
#include "check/board_reading.h"
#include "check/mailer_logs.h"
#include "check/texts.h"
#include "host/path_name.h"
#include "input/config_layout.h"
#include "os/file_identity.h"
#include "view/host_codes.h"

namespace mirzel {
namespace {

// Collects warnings and notes on texts that a run takes as they stand. add_text_findings goes over
// the configuration's lines first, then, if the configuration was loaded, over the bulletin paths
// and each network with its log. The helpers share one Out, which appends to the caller's list and
// knows the lines that carry errors, so that set must be complete before the first call. Findings
// come in the order of the helpers, not sorted by line.
class Out {
 public:
  Out(std::vector<Finding>& list, const std::set<int>& error_lines)
      : list_(list), error_lines_(error_lines) {}
  // Sets no file, so format_result prints the configuration's name before the line, also for
  // findings on what a log holds.
  void add(int line, Severity severity, std::string text) {
    list_.push_back({line, severity, std::move(text)});
  }
  // A blank around a value is what went wrong on a line an error stands
  // on, and a warning elsewhere.
  void blank(int line, std::string text) {
    add(line, error_lines_.count(line) != 0 ? Severity::kNote : Severity::kWarning,
        std::move(text));
  }

 private:
  std::vector<Finding>& list_;
  const std::set<int>& error_lines_;
};

// The command writes to a new file because the shell empties the target of > before iconv reads
// its input.
std::string utf8_warning(const std::string& config) {
  return "the text is UTF-8, and callers' code page 437 shows each of its accented letters as "
         "two or more characters; convert the file: iconv -f UTF-8 -t CP437 " +
         config + " >MIRZEL.NEW";
}

void look_at_lines(Out& out, const std::vector<std::string>& lines, const std::string& config) {
  const int n = static_cast<int>(lines.size());
  for (int i = 1; i <= n; ++i) {
    // A LF left inside a line is one that ended nothing. A file of 30 lines that all end in LF
    // alone is thus one line here and gets one warning, with the count 30.
    const std::size_t lfs = std::count(lines[i - 1].begin(), lines[i - 1].end(), '\n');
    if (lfs == 0) continue;
    // The sed pattern takes the CRs already at a line's end, if there are some, and puts back
    // exactly one, so lines that end in CR LF stay as they are.
    out.add(i, Severity::kWarning,
            "the line holds " + std::to_string(lfs) +
                " LF bytes, and a LF alone ends no line here (a Linux editor's line ends); "
                "convert the file: unix2dos " +
                config + ", or: sed -i 's/\\r*$/\\r/' " + config);
  }
  for (int i : {kTopTextLine, kBottomTextLine}) {
    if (i <= n && is_utf8_text(lines[i - 1])) out.add(i, Severity::kWarning, utf8_warning(config));
  }
  if (n >= kStyleLetterLine) {
    const std::string blanks = blanks_around(lines[kStyleLetterLine - 1]);
    if (!blanks.empty()) out.blank(kStyleLetterLine, "the style letter has " + blanks);
  }
}

void look_at_bulletins(Out& out, const CheckResult& r, BoardFiles& files) {
  for (const BulletinPlan& b : r.bulletins) {
    const std::string blanks = blanks_around(b.path);
    if (!blanks.empty()) {
      out.blank(b.line, "the path " + visible(b.path) + " has " + blanks +
                            ", which a run keeps as part of the file name");
    }
    if (check_path(b.path) != PathVerdict::kOk) continue;
    const PathLook p = files.look(b.path);
    // A link to nothing is no error when the run can create the file: it then appears at the
    // link's target. Where it cannot, the fate is not kCreated and this note is left out.
    if (p.link && p.follow_error == ENOENT && b.fate == BulletinFate::kCreated) {
      out.add(b.line, Severity::kNote,
              visible(b.path) + " is a symbolic link to " + visible(p.target) +
                  ", which does not exist yet: a run makes it there");
    }
  }
  // Both paths must keep the name rules before look_create is asked. The comparison is of what it
  // finds for each path, not of the spelling.
  if (r.bulletins.size() == 2 && check_path(r.bulletins[0].path) == PathVerdict::kOk &&
      check_path(r.bulletins[1].path) == PathVerdict::kOk &&
      same_target(files.look_create(r.bulletins[0].path), files.look_create(r.bulletins[1].path))) {
    out.add(kBulletinPath2Line, Severity::kWarning,
            "both bulletins of style A go to one file, " + visible(r.bulletins[1].path) +
                ": the ANSI one replaces the plain one");
  }
}

void look_at_record(Out& out, std::size_t k, const NetworkPlan& net, const std::string& config) {
  const int network = static_cast<int>(k);
  const int name_line = line_of(network, RecordField::kNetName);
  if (is_utf8_text(net.name)) out.add(name_line, Severity::kWarning, utf8_warning(config));
  const std::string blanks = blanks_around(net.log_path);
  if (!blanks.empty()) {
    out.blank(line_of(network, RecordField::kLogPath),
              "the log path " + visible(net.log_path) + " has " + blanks +
                  ", which a run keeps as part of the file name");
  }
  // 0 means the kind is neither P nor R. Blanks around it are named as the reason, since a P with
  // a blank beside it is not taken as P.
  if (log_kind_of(net.log_kind) == 0) {
    const std::string blanks_of_kind = blanks_around(net.log_kind);
    out.add(line_of(network, RecordField::kLogKind), Severity::kWarning,
            "the kind " + visible(net.log_kind) +
                (blanks_of_kind.empty() ? std::string() : " has " + blanks_of_kind + ", so it") +
                " is neither P nor R: the time line of this network stays empty");
  }
}

// What a log holds, told from the line a run read from it.
// `mailers_own`: the log is a mailer's own record, which has a finding of
// its own (mailer_logs.h) that says why its line ends and time are wrong.
void look_at_log(Out& out, int line, const NetworkPlan& net, const std::string& read,
                 const std::string& time_text, bool mailers_own) {
  const std::string shown = visible(net.log_path);
  if (!mailers_own && read.find('\n') != std::string::npos) {
    out.add(line, Severity::kWarning,
            shown +
                " ends its lines with LF alone: a run reads it as one line and cuts the time "
                "from the end of the whole file");
  }
  // An unknown kind has its own warning and leaves the time line empty, so a lack of digits would
  // tell nothing more.
  if (!mailers_own && log_kind_of(net.log_kind) != 0 && !has_digit(time_text)) {
    out.add(line, Severity::kWarning,
            "the time text " + visible(time_text) + " cut from " + shown + " holds no digit");
  }
  const std::string in_time = control_bytes(time_text);
  const std::string in_line = control_bytes(read);
  // One finding for control bytes is enough: the time text is cut from the line, so those in it
  // are in the line too, and the warning about callers' screens goes before the one about the
  // console.
  if (!in_time.empty()) {
    out.add(line, Severity::kWarning,
            "the time text " + visible(time_text) + " cut from " + shown +
                " holds control bytes, " + in_time +
                ", which reach callers' screens as they are and act on their terminals");
  } else if (!in_line.empty()) {
    out.add(line, Severity::kWarning,
            "the line a run reads from " + shown + " holds control bytes, " + in_line +
                ", which go to the console as they are when its output is redirected");
  }
  // The bulletin keeps the log's bytes: a host that shows it acts on them.
  for (std::size_t at = 0; at < time_text.size(); ++at) {
    // The search goes on by one byte even after a find, so each place where a code starts gets a
    // warning of its own.
    const FoundCode found = host_code_at(time_text, at, kCommandCodes);
    if (found.length == 0) continue;
    out.add(line, Severity::kWarning,
            "the time text " + visible(time_text) + " cut from " + shown + " holds " +
                visible(std::string_view(time_text).substr(at, found.length)) +
                ": callers' hosts act on it (" + std::string(hosts_of(found.code)) + ": " +
                std::string(what_it_does(found.code)) + ")");
  }
}

// --verbose: a further non-empty line, which a run never reads.
void look_for_more(Out& out, int line, const NetworkPlan& net, BoardFiles& files) {
  int non_empty = 0;
  read_lines(files, net.log_path, [&](std::string_view text) {
    if (!text.empty()) ++non_empty;
    // Two non-empty lines settle the question, so false ends the reading there instead of going
    // through the rest of a long log.
    return non_empty < 2;
  });
  if (non_empty < 2) return;
  out.add(line, Severity::kNote,
          visible(net.log_path) +
              " has more than one non-empty line and a run reads only the first; a mailer that "
              "appends its newest entry last shows its oldest run here (see mirzel-stamp)");
}

}  // namespace

void add_text_findings(std::vector<Finding>& list, const CheckResult& r, BoardFiles& files,
                       const CheckOptions& o, const std::set<int>& error_lines) {
  Out out(list, error_lines);
  look_at_lines(out, r.config_lines, o.config);
  // The lines can be judged even when the load failed; the bulletins and networks are looked at
  // only for a loaded configuration.
  if (!r.loaded) return;
  look_at_bulletins(out, r, files);
  for (std::size_t k = 0; k < r.networks.size(); ++k) {
    const NetworkPlan& net = r.networks[k];
    look_at_record(out, k, net, o.config);
    const int log_line = line_of(static_cast<int>(k), RecordField::kLogPath);
    const bool mailers_own = net.mailer.has_value();
    if (net.read == NetworkRead::kRead) {
      look_at_log(out, log_line, net, net.line, net.time_text, mailers_own);
    }
    // The second pass gets a look only where it differs from the first; otherwise each finding
    // would appear twice.
    if (net.second_differs && net.second_read == NetworkRead::kRead) {
      look_at_log(out, log_line, net, net.second_line, net.second_time_text, mailers_own);
    }
    // A LF in the line means that line ends were taken as text, so a count of further lines would
    // tell little; look_at_log or the mailer's own finding speaks of it.
    if (o.verbose && net.read == NetworkRead::kRead && net.line.find('\n') == std::string::npos) {
      look_for_more(out, log_line, net, files);
    }
  }
}

}  // namespace mirzel
