// The boards of the check table, case by case.
#include "check/check_table_cases.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace mirzel::testing {
namespace {

// Builds the table that the check's tests run through. An entry starts with a name, an edit of the
// fixture's TestBoard, the findings expected and a status: 1 where a finding is an error or a
// warning, 0 where there are only notes or none. Entries that need more add the user, a step on
// the written directory, limits, how a run waits, and options of the check. The helpers here make
// those steps and the timed log lines. Edits and steps are stored as functions and called after
// the table is built, the edit before the board is on disk, the step after.
void make_fifo_at(const TempDir& d, const std::string& name) {
  unlink(d.at(name).c_str());
  d.make_fifo(name);
}

// Returns the step and does not run it, so the symbolic link is made when the case's directory
// exists. The lambda captures both names by value: the parameters refer to temporaries made from
// the literals in the table, and these are gone by the time the step is called. Within this
// namespace an unqualified `link` finds this function, because the inner scope hides the link() of
// unistd.h.
std::function<void(const TempDir&)> link(const std::string& name, const std::string& target) {
  return [name, target](const TempDir& d) {
    // symlink() fails with EEXIST on a name that is taken, as R.LOG is once the board is written.
    // The result of unlink() is not looked at, since a name such as LINK.TXT need not be there
    // before.
    unlink(d.at(name).c_str());
    // The target is stored as text and need not exist, which lets one helper make a link to a
    // missing file, a link into a missing directory, and the loop R.LOG -> R.LOG. A relative
    // target is resolved from the directory that holds the link. ASSERT_EQ returns from the
    // function it stands in, so it fits here only because the lambda returns void, and a failure
    // ends this step and not its caller.
    ASSERT_EQ(symlink(target.c_str(), d.at(name).c_str()), 0) << name;
  };
}

// The time `seconds` after `now` in UTC, the check's zone in the table,
// as `format` (strftime) writes it.
// The cases of --max-age are built around one reading of the clock, taken
// once for both the log and the finding that quotes it (the board is
// written later, perhaps seconds later under load or a repeated run), with
// hours to spare on either side of every bound for the check's own clock.
std::string time_from_now(time_t now, long seconds, const char* format) {
  // A negative `seconds` gives a time in the past, a positive one a time ahead of `now`.
  const time_t when = now + seconds;
  struct tm tm {};
  // UTC has no daylight saving, so a shift of two hours in seconds is a shift of two hours in the
  // text on every day of the year. With local time the text could be an hour off near a change of
  // the clocks.
  gmtime_r(&when, &tm);
  char out[64];
  // strftime returns the number of bytes written without the closing NUL, which is the length the
  // string constructor wants. It returns 0 when the text does not fit, and the result would then
  // be an empty string; the two formats used here need 24 and 16 bytes of the 64.
  return std::string(out, strftime(out, sizeof out, format, &tm));
}

// A line of binkd's log.
constexpr char kBinkdLine[] =
    "+ 21 Dec 02:15:07 [12345] done (to 1:2/3@fidonet, OK, S/R: 0/1 (0/1234 bytes))\n";

// The offsets are given in seconds. The 40 hours and 30 minutes of max_age_old_r are 40 * 3600 +
// 1800 = 145,800 seconds; the limit of 36h is 129,600, and the finding gives the age in whole
// hours, 40.
constexpr long kHours = 3600;
// Ten days and three hours are 864,000 + 10,800 = 874,800 seconds. The findings give whole days,
// so the three hours on top keep a time ahead of the clock at "10 days" while the test takes its
// time; with exactly ten days a single second would bring it down to nine.
constexpr long kDays = 24 * kHours;
// The time of a kind P log is the last 24 bytes of its line, and this format always fills 24 in
// the C locale: %e pads a day below 10 with a space, where an unpadded day would let a byte of the
// words before it into the cut.
constexpr char kP[] = "%a %b %e %H:%M:%S %Y";  // Mon Dec 21 02:15:07 2026
// Sixteen bytes, the length of the time cut from a kind R line. Seconds are dropped, so the text
// can stand for a moment up to 59 seconds earlier than the one asked for.
constexpr char kR[] = "%Y-%m-%d %H:%M";        // 2026-12-21 02:15

// The fixture's two logs, timed `p` and `r` seconds after `now`.
void logs_timed(TestBoard& b, time_t now, long p, long r) {
  // Nothing may follow the time but the CR LF, because the cut is counted from the end of the
  // line. The key has a slash where MIRZEL.CFG writes LOGS\P.LOG with a backslash; both name the
  // same file.
  b.files["LOGS/P.LOG"] = "Mail run complete " + time_from_now(now, p, kP) + "\r\n";
  // The closing parenthesis belongs to the format: the time of kind R is the 16 bytes before the
  // last byte of the line. Without it the cut would lose the final digit of the minutes and take
  // in the opening parenthesis.
  b.files["R.LOG"] = "Poll ended (" + time_from_now(now, r, kR) + ")\r\n";
}

}  // namespace

std::vector<Case> check_cases() {
  using B = TestBoard;
  // Makes a step for the table from a name, as link() does for symbolic links.
  const auto fifo = [](const std::string& name) {
    // The inner lambda copies the name, because the outer parameter refers to a temporary that
    // ends with the entry's own expression, long before the step is called.
    return [name](const TempDir& d) { make_fifo_at(d, name); };
  };
  // The max_age cases capture this value in their edits and use it again in the text of their
  // findings. Two separate readings could fall on either side of a second, or of a minute for kind
  // R, and the quoted time would no longer match the log.
  const time_t now = time(nullptr);
  // Each line added is 30 bytes, so the loop ends after 1,101 lines with 33,030 bytes. No line is
  // near the limit of 32,767 by itself; the case works because a LF alone ends no line, which
  // makes the whole file a single line that is too long.
  std::string lf_log;
  while (lf_log.size() <= 33000) lf_log += "Poll ended (2026-12-21 02:31)\n";
  // The values of an entry go by position, and those left off at the end take their defaults. An
  // entry that needs a late one must fill all those before it with neutral values: to pass
  // --verbose it writes As::kCaller, nullptr for the step, {} for the limits, RunWaits::kNo, {}
  // for the FIFO and false. The entry "clean" leaves the board as it is and expects nothing, so a
  // finding in another entry comes from that entry's own change.
  return {
      {"clean", [](B&) {}, {}, 0},
      {"missing_config",
       [](B& b) { b.header.clear(), b.nets.clear(); },
       {"MIRZEL.CFG: error: File not found: there is no file MIRZEL.CFG here (upper case, "
        "exactly)"},
       1,
       As::kCaller,
       [](const TempDir& d) { unlink(d.at("MIRZEL.CFG").c_str()); }},
      {"config_is_a_directory",
       [](B&) {},
       {"MIRZEL.CFG: error: Path/File access error: MIRZEL.CFG is a directory"},
       1,
       As::kCaller,
       [](const TempDir& d) {
         // The written configuration has to go first, as mkdir() fails with EEXIST while a file
         // holds the name.
         unlink(d.at("MIRZEL.CFG").c_str());
         // Mode 0755 leaves the directory open to read and search, so what the check reports is
         // that it is a directory, not that access is denied.
         mkdir(d.at("MIRZEL.CFG").c_str(), 0755);
       }},
      {"config_unreadable",
       [](B&) {},
       {"MIRZEL.CFG: error: Path/File access error: MIRZEL.CFG cannot be read by %u (owner, "
        "mode)"},
       1,
       As::kUnprivileged,
       [](const TempDir& d) { chmod(d.at("MIRZEL.CFG").c_str(), 0); }},
      {"config_with_lf_line_ends",
       [](B& b) { b.lf_only = true; },
       {"MIRZEL.CFG:1: error: Input past end of file: the file ends after line 1; nine header "
        "lines come first",
        "MIRZEL.CFG:1: warning: the line holds 19 LF bytes, and a LF alone ends no line here (a "
        "Linux editor's line ends); convert the file: unix2dos MIRZEL.CFG, or: sed -i "
        "'s/\\r*$/\\r/' MIRZEL.CFG"},
       1},
      {"fewer_than_nine_lines",
       [](B& b) { b.header.resize(5), b.nets.clear(); },
       {"MIRZEL.CFG:5: error: Input past end of file: the file ends after line 5; nine header "
        "lines come first"},
       1},
      {"record_cut_short",
       [](B& b) { b.tail = "Tidewater\r\nT.LOG\r\n"; },
       {"MIRZEL.CFG:20: error: Input past end of file: the file ends inside the record that "
        "begins here, after 2 of its five lines"},
       1},
      {"empty_line_after_the_last_record",
       [](B& b) { b.tail = "\r\n"; },
       {"MIRZEL.CFG:20: error: Input past end of file: an empty line after the last record begins "
        "a record of its own"},
       1},
      {"twelfth_record",
       [](B& b) {
         b.nets.assign(12, {"Net", "R.LOG", "R"});
       },
       {"MIRZEL.CFG:65: error: Subscript out of range: a twelfth network record begins here; "
        "eleven at most"},
       1},
      {"line_over_32767_bytes",
       [](B& b) { b.header[3] = std::string(40000, 'x'); },
       {"MIRZEL.CFG:4: error: Out of string space: the line is longer than 32,767 bytes"},
       1},
      {"style_letter_with_a_space",
       [](B& b) { b.header[5] = "X "; },
       {"MIRZEL.CFG:6: error: Invalid entry in line 6 of MIRZEL.CFG: \"X \" is not X, I or A alone",
        "MIRZEL.CFG:6: note: the style letter has a SPACE after it"},
       1},
      {"style_letter_with_a_tab",
       [](B& b) { b.header[5] = "\tA"; },
       {"MIRZEL.CFG:6: error: Invalid entry in line 6 of MIRZEL.CFG: \"\\x09A\" is not X, I or A "
        "alone",
        "MIRZEL.CFG:6: note: the style letter has a TAB before it"},
       1},
      {"name_of_78_bytes",
       [](B& b) { b.nets[1].name = std::string(78, 'N'); },
       {"MIRZEL.CFG:15: error: Illegal function call: the name is 78 bytes; at most 77 can be "
        "centred"},
       1},
      {"bulletin_name_with_two_dots",
       [](B& b) { b.header[6] = "NETSTAT.OLD.TXT"; },
       {"MIRZEL.CFG:7: error: Bad file name: \"NETSTAT.OLD.TXT\" breaks the name rules: the name "
        "\"NETSTAT.OLD.TXT\" holds more than one dot"},
       1},
      {"log_path_with_a_star",
       [](B& b) { b.nets[0].log_path = "LOGS\\P*.LOG"; },
       {"MIRZEL.CFG:11: error: Bad file name: \"LOGS\\P*.LOG\" breaks the name rules: it holds "
        "'*'"},
       1},
      {"log_path_with_a_drive",
       [](B& b) { b.nets[0].log_path = "C:\\LOGS\\P.LOG"; },
       {"MIRZEL.CFG:11: error: Path not found: \"C:\\LOGS\\P.LOG\" starts with a drive letter; "
        "there are none here"},
       1},
      {"second_path_empty",
       [](B& b) { b.header[7] = ""; },
       {"MIRZEL.CFG:8: error: Bad file name or number: the path is empty"},
       1},
      {"log_missing",
       [](B& b) { b.files.erase("R.LOG"); },
       {"MIRZEL.CFG:16: error: File not found: there is no file \"R.LOG\""},
       1},
      {"log_directory_missing",
       [](B& b) { b.nets[1].log_path = "NOPE/R.LOG"; },
       {"MIRZEL.CFG:16: error: Path not found: a directory on the way to \"NOPE/R.LOG\" does not "
        "exist"},
       1},
      {"log_unreadable",
       [](B&) {},
       {"MIRZEL.CFG:16: error: Path/File access error: \"R.LOG\" cannot be read by %u (owner, "
        "mode)"},
       1,
       As::kUnprivileged,
       [](const TempDir& d) { chmod(d.at("R.LOG").c_str(), 0); }},
      {"log_unreadable_to_the_service_user",
       [](B&) {},
       {"MIRZEL.CFG:16: error: Path/File access error: \"R.LOG\" cannot be read by %u (owner, "
        "mode)"},
       1,
       As::kUserOption,
       [](const TempDir& d) { chmod(d.at("R.LOG").c_str(), 0); }},
      {"log_is_a_device",
       [](B& b) { b.nets[1].log_path = "/dev/null"; },
       {"MIRZEL.CFG:16: error: Path/File access error: \"/dev/null\" is a device"},
       1},
      {"log_is_a_directory",
       [](B& b) { b.nets[1].log_path = "LOGS"; },
       {"MIRZEL.CFG:16: error: Path/File access error: \"LOGS\" is a directory"},
       1},
      {"log_is_a_link_to_nothing",
       [](B&) {},
       {"MIRZEL.CFG:16: error: File not found: \"R.LOG\" is a symbolic link to \"R.NEW\", which "
        "does not exist"},
       1,
       As::kCaller,
       link("R.LOG", "R.NEW")},
      {"log_is_a_loop_of_links",
       [](B&) {},
       {"MIRZEL.CFG:16: error: File not found: \"R.LOG\" is a loop of symbolic links"},
       1,
       As::kCaller,
       link("R.LOG", "R.LOG")},
      {"log_without_a_non_empty_line",
       [](B& b) { b.files["R.LOG"] = "\r\n\r\n"; },
       {"MIRZEL.CFG:16: error: Input past end of file: \"R.LOG\" holds no non-empty line"},
       1},
      {"log_with_lf_line_ends_over_32767_bytes",
       [lf_log](B& b) { b.files["R.LOG"] = lf_log; },
       {"MIRZEL.CFG:16: error: Out of string space: the first non-empty line of \"R.LOG\" is "
        "longer than 32,767 bytes; the file has LF line ends, which a run reads as one line"},
       1},
      {"bulletin_directory_missing",
       [](B& b) { b.header[6] = "OUT/netstat.asc"; },
       {"MIRZEL.CFG:7: error: Path not found: the directory of \"OUT/netstat.asc\" does not "
        "exist"},
       1},
      {"bulletin_directory_not_writable",
       [](B& b) { b.header[6] = "BUL/netstat.asc"; },
       {"MIRZEL.CFG:7: error: Path/File access error: \"BUL/netstat.asc\" cannot be created or "
        "replaced here by %u (owner, mode)"},
       1,
       As::kUnprivileged,
       [](const TempDir& d) { mkdir(d.at("BUL").c_str(), 0555); }},
      {"bulletin_names_a_log",
       [](B& b) { b.header[7] = "R.LOG"; },
       {"MIRZEL.CFG:8: error: Path/File access error: \"R.LOG\" is the log of line 16; a run "
        "never writes over its inputs"},
       1},
      {"bulletin_names_a_log_through_a_link",
       [](B& b) { b.header[6] = "LINK.TXT"; },
       {"MIRZEL.CFG:7: error: Path/File access error: \"LINK.TXT\" is the log of line 11; a run "
        "never writes over its inputs"},
       1,
       As::kCaller,
       link("LINK.TXT", "LOGS/P.LOG")},
      {"bulletin_is_a_link_into_a_missing_directory",
       [](B&) {},
       {"MIRZEL.CFG:7: error: Path not found: \"netstat.asc\" is a symbolic link to "
        "\"OUT/x.asc\", whose directory does not exist"},
       1,
       As::kCaller,
       link("netstat.asc", "OUT/x.asc")},
      {"bulletin_is_a_link_to_nothing",
       [](B&) {},
       {"MIRZEL.CFG:7: note: \"netstat.asc\" is a symbolic link to \"x.asc\", which does not "
        "exist yet: a run makes it there"},
       0,
       As::kCaller,
       link("netstat.asc", "x.asc")},
      {"log_is_a_fifo",
       [](B&) {},
       {"MIRZEL.CFG:16: error: \"R.LOG\" is a FIFO: a run waits there until a writer opens it "
        "and sends a line; the check does not read it"},
       1,
       As::kCaller,
       fifo("R.LOG"),
       {},
       RunWaits::kAtFifoInput,
       "R.LOG"},
      {"log_is_a_fifo_whose_writer_sends_nothing",
       [](B&) {},
       {"MIRZEL.CFG:16: error: \"R.LOG\" is a FIFO: a run waits there until a writer opens it "
        "and sends a line; the check does not read it"},
       1,
       As::kCaller,
       fifo("R.LOG"),
       {},
       RunWaits::kSleeping,
       "R.LOG",
       true},
      {"log_is_a_fifo_the_user_cannot_read",
       [](B&) {},
       {"MIRZEL.CFG:16: error: Path/File access error: \"R.LOG\" cannot be read by %u (owner, "
        "mode)"},
       1,
       As::kUnprivileged,
       [](const TempDir& d) {
         // Mode 000: a FIFO of its own is unreadable to a user who is not root too.
         make_fifo_at(d, "R.LOG");
         // The mode is set after the FIFO is made, and chmod() is not subject to the umask.
         // Opening a FIFO without read permission fails at once instead of waiting for a writer,
         // so this entry expects the access error and, unlike the FIFO entries before it, names no
         // wait.
         chmod(d.at("R.LOG").c_str(), 0);
       }},
      {"config_is_a_fifo",
       [](B&) {},
       {"MIRZEL.CFG: error: MIRZEL.CFG is a FIFO: a run waits there until a writer opens it and "
        "sends a line; the check does not read it"},
       1,
       As::kCaller,
       fifo("MIRZEL.CFG"),
       {},
       RunWaits::kAtFifoInput,
       "MIRZEL.CFG"},
      {"bulletin_is_a_fifo",
       [](B&) {},
       {"MIRZEL.CFG:8: error: \"netstat.ans\" is a FIFO: a run waits at its open until something "
        "reads it"},
       1,
       As::kCaller,
       fifo("netstat.ans"),
       {},
       RunWaits::kSleeping},
      {"file_size_limit",
       [](B& b) {
         b.nets.assign(11, {"Net", "R.LOG", "R"});
       },
       {"MIRZEL.CFG:7: error: Disk full: the bulletin takes 1,462 bytes, and the file-size limit "
        "(ulimit -f) is 1,024 bytes: a run writes the first 1,024 and stops"},
       1,
       As::kCaller,
       nullptr,
       {"--fsize=1024"}},
      {"descriptor_limit",
       [](B&) {},
       {"MIRZEL.CFG:11: error: File not found: no descriptor is left for it: a run may hold 4 "
        "(ulimit -n), and holds them all: 0, 1, 2 open when it starts; 3 by \"netstat.asc\""},
       1,
       As::kCaller,
       nullptr,
       {"--nofile=4"}},
      {"log_with_lf_line_ends",
       [](B& b) { b.files["R.LOG"] = "first 01:00\nPoll ended (2026-12-21 02:31)\n"; },
       {"MIRZEL.CFG:16: warning: \"R.LOG\" ends its lines with LF alone: a run reads it as one "
        "line and cuts the time from the end of the whole file"},
       1},
      {"control_bytes_in_a_time",
       [](B& b) {
         // The text after "complete " is 28 bytes with the four of the escape sequence, so the cut
         // of 24 loses "Mon " and starts at "Dec 21". In the literal, \x1b ends at the bracket
         // because that is no hex digit; a digit or a letter from a to f straight after it would
         // be read as part of the escape.
         b.files["LOGS/P.LOG"] = "Mail run complete Mon Dec 21 \x1b[1m02:15:07 2026\r\n";
       },
       {"MIRZEL.CFG:11: warning: the time text \"Dec 21 \\x1b[1m02:15:07 2026\" cut from "
        "\"LOGS\\P.LOG\" holds control bytes, \\x1b (ESC), which reach callers' screens as they "
        "are and act on their terminals"},
       1},
      // The bulletin keeps a log's bytes, and the hosts that show it act
      // on the codes among them: each is named, with its host.
      {"host_codes_in_a_time",
       [](B& b) { b.files["LOGS/P.LOG"] = "Poll ended |CL|PA@HANGUP@12-21)\r\n"; },
       {"MIRZEL.CFG:11: warning: the time text \"ded |CL|PA@HANGUP@12-21)\" cut from "
        "\"LOGS\\P.LOG\" holds \"|CL\": callers' hosts act on it (Mystic: |CL clears the "
        "screen, |PA waits for a key)",
        "MIRZEL.CFG:11: warning: the time text \"ded |CL|PA@HANGUP@12-21)\" cut from "
        "\"LOGS\\P.LOG\" holds \"|PA\": callers' hosts act on it (Mystic: |CL clears the "
        "screen, |PA waits for a key)",
        "MIRZEL.CFG:11: warning: the time text \"ded |CL|PA@HANGUP@12-21)\" cut from "
        "\"LOGS\\P.LOG\" holds \"@HANGUP@\": callers' hosts act on it (Synchronet: @HANGUP@ "
        "disconnects the caller, @EXEC:NAME@ runs a module, @TYPE:PATH@ shows a file the host "
        "can read)"},
       1},
      {"mci_and_ctrl_a_codes_in_a_time",
       [](B& b) { b.files["R.LOG"] = "Poll ended (%UN\x01H@EXEC:x@ 01)\r\n"; },
       {"MIRZEL.CFG:16: warning: the time text \"%UN\\x01H@EXEC:x@ 01\" cut from \"R.LOG\" "
        "holds control bytes, \\x01 (SOH), which reach callers' screens as they are and act on "
        "their terminals",
        "MIRZEL.CFG:16: warning: the time text \"%UN\\x01H@EXEC:x@ 01\" cut from \"R.LOG\" "
        "holds \"%UN\": callers' hosts act on it (ENiGMA: %UN shows the caller's name, and some "
        "place input fields)",
        "MIRZEL.CFG:16: warning: the time text \"%UN\\x01H@EXEC:x@ 01\" cut from \"R.LOG\" "
        "holds \"\\x01H\": callers' hosts act on it (Synchronet: Ctrl-A and the byte after it "
        "is one of its codes)",
        "MIRZEL.CFG:16: warning: the time text \"%UN\\x01H@EXEC:x@ 01\" cut from \"R.LOG\" "
        "holds \"@EXEC:x@\": callers' hosts act on it (Synchronet: @HANGUP@ disconnects the "
        "caller, @EXEC:NAME@ runs a module, @TYPE:PATH@ shows a file the host can read)"},
       1},
      {"control_bytes_in_a_line",
       [](B& b) { b.files["R.LOG"] = "Poll\x07 ended (2026-12-21 02:31)\r\n"; },
       {"MIRZEL.CFG:16: warning: the line a run reads from \"R.LOG\" holds control bytes, \\x07 "
        "(BEL), which go to the console as they are when its output is redirected"},
       1},
      {"kind_with_a_space",
       [](B& b) { b.nets[0].kind = "P "; },
       {"MIRZEL.CFG:12: warning: the kind \"P \" has a SPACE after it, so it is neither P nor R: "
        "the time line of this network stays empty"},
       1},
      {"kind_neither_p_nor_r",
       [](B& b) { b.nets[1].kind = "Q"; },
       {"MIRZEL.CFG:17: warning: the kind \"Q\" is neither P nor R: the time line of this network "
        "stays empty"},
       1},
      {"path_with_a_trailing_space",
       [](B& b) { b.header[6] = "netstat.asc "; },
       {"MIRZEL.CFG:7: warning: the path \"netstat.asc \" has a SPACE after it, which a run keeps "
        "as part of the file name"},
       1},
      {"log_path_with_a_trailing_space",
       [](B& b) { b.nets[1].log_path = "R.LOG "; },
       {"MIRZEL.CFG:16: error: File not found: there is no file \"R.LOG \"",
        "MIRZEL.CFG:16: note: the log path \"R.LOG \" has a SPACE after it, which a run keeps as "
        "part of the file name"},
       1},
      {"name_in_utf8",
       [](B& b) { b.nets[0].name = "Z\xc3\xbcrich Net"; },
       {"MIRZEL.CFG:10: warning: the text is UTF-8, and callers' code page 437 shows each of its "
        "accented letters as two or more characters; convert the file: iconv -f UTF-8 -t CP437 "
        "MIRZEL.CFG >MIRZEL.NEW"},
       1},
      {"style_a_to_one_file",
       [](B& b) { b.header[6] = "netstat.ans"; },
       {"MIRZEL.CFG:8: warning: both bulletins of style A go to one file, \"netstat.ans\": the "
        "ANSI one replaces the plain one"},
       1},
      {"time_without_a_digit",
       [](B& b) { b.files["LOGS/P.LOG"] = "Mail run complete\r\n"; },
       {"MIRZEL.CFG:11: warning: the time text \"Mail run complete\" cut from \"LOGS\\P.LOG\" "
        "holds no digit"},
       1},
      {"log_of_several_lines", [](B& b) { b.files["R.LOG"] = std::string(kLogR) + kLogR; }, {}, 0},
      {"log_of_several_lines_verbose",
       [](B& b) { b.files["R.LOG"] = std::string(kLogR) + kLogR; },
       {"MIRZEL.CFG:16: note: \"R.LOG\" has more than one non-empty line and a run reads only the "
        "first; a mailer that appends its newest entry last shows its oldest run here (see "
        "mirzel-stamp)"},
       0,
       As::kCaller,
       nullptr,
       {},
       RunWaits::kNo,
       {},
       false,
       {"--verbose"}},
      // --max-age: the logs of two hours ago pass it, and so does one
      // just ahead of the clock.
      {"max_age_old_p",
       [now](B& b) { logs_timed(b, now, -(10 * kDays + 3 * kHours), -2 * kHours); },
       {"MIRZEL.CFG:11: warning: the time \"" + time_from_now(now, -(10 * kDays + 3 * kHours), kP) +
        "\" of \"LOGS\\P.LOG\" is 10 days old, more than --max-age=2d: is the log still "
        "written after each mail run?"},
       1,
       As::kCaller,
       nullptr,
       {},
       RunWaits::kNo,
       {},
       false,
       {"--max-age=2d"}},
      {"max_age_old_r",
       [now](B& b) { logs_timed(b, now, -2 * kHours, -(40 * kHours + 30 * 60)); },
       {"MIRZEL.CFG:16: warning: the time \"" + time_from_now(now, -(40 * kHours + 30 * 60), kR) +
        "\" of \"R.LOG\" is 40 hours old, more than --max-age=36h: is the log still written "
        "after each mail run?"},
       1,
       As::kCaller,
       nullptr,
       {},
       RunWaits::kNo,
       {},
       false,
       {"--max-age", "36h"}},
      {"max_age_future",
       [now](B& b) { logs_timed(b, now, 10 * kDays + 3 * kHours, 3 * kHours); },
       {"MIRZEL.CFG:11: warning: the time \"" + time_from_now(now, 10 * kDays + 3 * kHours, kP) +
        "\" of \"LOGS\\P.LOG\" is 10 days ahead of now: a clock or a time zone is wrong where "
        "it was written"},
       1,
       As::kCaller,
       nullptr,
       {},
       RunWaits::kNo,
       {},
       false,
       {"--max-age=1w"}},
      {"max_age_not_a_date",
       [now](B& b) {
         logs_timed(b, now, -2 * kHours, -2 * kHours);
         // 21 December 2026 is a Monday, so the weekday contradicts the rest. The text has the
         // right shape and length, yet it is not taken for a date, and the result is a note with
         // status 0 and no warning about age.
         b.files["LOGS/P.LOG"] = "Mail run complete Sun Dec 21 02:15:07 2026\r\n";
         // The cut drops the parenthesis and keeps the 16 bytes "r the 02:15 poll". It holds
         // digits, so the warning about a time without a digit does not come up, and only the note
         // about the unreadable date is left.
         b.files["R.LOG"] = "Poll ended (after the 02:15 poll)\r\n";
       },
       {"MIRZEL.CFG:11: note: the time \"Sun Dec 21 02:15:07 2026\" of \"LOGS\\P.LOG\" is not "
        "a date that --max-age can read (kind P: \"Mon Dec 21 02:15:07 2026\"), so its age is "
        "not known",
        "MIRZEL.CFG:16: note: the time \"r the 02:15 poll\" of \"R.LOG\" is not a date that "
        "--max-age can read (kind R: \"2026-12-21 02:15\"), so its age is not known"},
       0,
       As::kCaller,
       nullptr,
       {},
       RunWaits::kNo,
       {},
       false,
       {"--max-age=2d"}},
      // Two rows and a row between the frame and each network's two lines.
      {"bulletin_taller_than_a_screen",
       [](B& b) {
         // At three rows for each network, five take 15 of the 25 rows, and the other ten belong
         // to the rest of the bulletin. One network fewer would make 22 rows, which fit the
         // screen.
         b.nets.assign(5, {"Net", "R.LOG", "R"});
       },
       {"MIRZEL.CFG: note: the bulletin is 25 rows tall, more than the 24 rows of a caller's "
        "screen: its first rows scroll away unless the host pauses (each network takes three "
        "rows)"},
       0},
      {"bulletin_of_24_rows_fits",
       [](B& b) {
         b.nets.assign(4, {"Net", "R.LOG", "R"});
         // 170 bytes fill two rows of 80 and ten columns of a third, two rows more than a text of
         // one row. The bulletin comes to 22 + 2 = 24 rows, the largest height that brings no
         // note; a fourth row of text would make it 25.
         b.header[3] = std::string(170, 'w');  // three rows of 80 columns
       },
       {},
       0},
      {"bulletin_named_as_an_export",
       [](B& b) { b.header[6] = "netstat.msg"; },
       {"MIRZEL.CFG:7: warning: \"netstat.msg\" is where the shipped write-exports.conf writes "
        "its ctrl-a export (mirzel-view --to=ctrl-a -o netstat.msg): with that drop-in each good "
        "run replaces this bulletin with the export; give one of them another name"},
       1},
      // stamps.conf, which mirzel-stamp --board reads: a board that has
      // one is checked against it.
      {"stamps_conf_names_every_network",
       [](B& b) {
         // The record has to exist and open with a line in binkd's own form, or the mailer line of
         // stamps.conf would bring a warning.
         b.files["binkd.log"] = kBinkdLine;
         // Both networks are named, each with a full address, so nothing is reported. The entry
         // itself writes no binkd.log.1 and still expects no finding for that second record.
         // LOGS/P.LOG with a slash matches the path that MIRZEL.CFG spells with a backslash.
         b.files["stamps.conf"] =
             "mailer binkd binkd.log binkd.log.1\nLOGS/P.LOG 1:2/3@fidonet\nR.LOG 2:5020/1042\n";
       },
       {},
       0},
      {"stamps_conf_and_the_networks_differ",
       [](B& b) {
         b.files["binkd.log"] = kBinkdLine;
         b.files["stamps.conf"] =
             "mailer binkd binkd.log\nLOGS\\P.LOG 1:2/3@\nstamps/gone.log 1:2/3\n";
       },
       {"MIRZEL.CFG:11: note: \"LOGS\\P.LOG\" is in no line of stamps.conf: mirzel-stamp "
        "--board leaves it alone",
        "MIRZEL.CFG:16: note: \"R.LOG\" is in no line of stamps.conf: mirzel-stamp --board "
        "leaves it alone",
        "stamps.conf:2: warning: '1:2/3@' is not an FTN address: zone:net/node[.point][@domain], "
        "such as 1:2/3@fidonet",
        "stamps.conf:3: warning: stamps/gone.log is the log of no network of MIRZEL.CFG: "
        "mirzel-stamp --board cannot tell its kind, and leaves it alone"},
       1},
      {"stamps_conf_records_missing_or_not_the_mailers",
       [](B& b) {
         // A line of JSON is not what binkd writes. The finding quotes the line as it stands, with
         // its inner quotation marks unescaped.
         b.files["binkd.log"] = "{\"level\":30,\"msg\":\"hello\"}\n";
         b.files["stamps.conf"] =
             "mailer binkd binkd.log\nLOGS/P.LOG 1:2/3\nmailer binkd nowhere.log\nR.LOG 1:2/3\n";
       },
       {"stamps.conf:1: warning: \"binkd.log\" does not look like the record binkd writes: its "
        "first line is \"{\"level\":30,\"msg\":\"hello\"}\"",
        "stamps.conf:3: warning: \"nowhere.log\", the record of binkd, does not exist: "
        "mirzel-stamp --board stamps none of the networks of this line"},
       1},
      {"stamps_conf_record_unreadable",
       [](B& b) {
         // The contents are good, so the mode set in the step further down is the sole reason for
         // the finding.
         b.files["binkd.log"] = kBinkdLine;
         b.files["stamps.conf"] = "mailer binkd binkd.log\nLOGS/P.LOG 1:2/3\nR.LOG 1:2/3\n";
       },
       {"stamps.conf:1: warning: \"binkd.log\", the record of binkd, cannot be read by %u "
        "(owner, mode): mirzel-stamp --board stamps none of the networks of this line"},
       1,
       As::kUnprivileged,
       // Mode 000: unreadable to a user who is not root and owns it too.
       [](const TempDir& d) { chmod(d.at("binkd.log").c_str(), 0); }},
      {"further_lines_of_a_log_the_run_never_reads",
       [](B& b) {
         // A run stops at the first network, whose log is missing, and never opens the second one.
         b.nets[0].log_path = "MISSING.LOG";
         b.files["R.LOG"] = std::string(kLogR) + kLogR;
       },
       {"MIRZEL.CFG:11: error: File not found: there is no file \"MISSING.LOG\""},
       1,
       As::kCaller,
       nullptr,
       {},
       RunWaits::kNo,
       {},
       false,
       {"--verbose"}},
  };
}

}  // namespace mirzel::testing
