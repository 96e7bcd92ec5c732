#include "app/run_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/results.h"
#include "base/text.h"
#include "console/cp437.h"
#include "model/outcome.h"
#include "model/rotation.h"

namespace zob {
namespace {

// Room for the label, its colon and a space. Label resizes to this width, so a label of more than
// 14 characters would lose its end; "Tape software" and "Skipped files" take 14 with the colon.
constexpr int kLabelWidth = 15;

std::string Label(const std::string& label, const std::string& value) {
  std::string line = label + ":";
  line.resize(kLabelWidth, ' ');
  return line + value + "\n";
}

std::string DriveOutcome(const DrivePassResult& r) {
  if (r.outcome == kCompleted) return r.pass == PassKind::Verify ? "verified" : "backed up";
  return r.reason.empty() ? std::string(OutcomeText(r.outcome)) : r.reason;
}

std::string PassLine(const ReportedPass& p) {
  const DrivePassResult& r = p.result;
  char buf[160];
  std::snprintf(buf, sizeof buf, "  Drive %c:  %-28s", r.drive, DriveOutcome(r).c_str());
  std::string line = buf;
  if (r.pass == PassKind::Backup) {
    std::snprintf(buf, sizeof buf, "%15s bytes  ",
                  WithCommas(static_cast<uint64_t>(std::max<int64_t>(r.bytes, 0))).c_str());
    line += buf;
  }
  line += ClockText(r.seconds);
  if (r.timedOut) line += "  (ended by the time limit of " + DurationText(p.timeLimit) + ")";
  // The outcome is read from the screen alone: a drive the screen calls
  // done whose tape program ended with a failing status (127: there was no
  // such program) is worth a look.
  if (r.exitStatus > 0 && (r.outcome == kCompleted || r.outcome == kFilesSkipped))
    line += "  (but exit status " + std::to_string(r.exitStatus) + ")";
  line += "\n";
  // The cartridges it wrote on, each named.
  if (!r.cartridges.empty()) {
    line += r.cartridges.size() == 1 ? "             on cartridge " : "             on cartridges ";
    for (size_t i = 0; i < r.cartridges.size(); ++i) line += (i ? ", " : "") + r.cartridges[i];
    line += "\n";
  }
  return line;
}

// The rows of a screen under a heading, from its first row with text on.
std::string Quoted(const std::vector<std::string>& lines, const std::string& heading) {
  size_t first = 0;
  while (first < lines.size() && lines[first].empty()) ++first;
  // A screen without any text gives nothing at all, not even the heading.
  if (first == lines.size()) return {};
  std::string text = "    " + heading + "\n";
  for (size_t i = first; i < lines.size(); ++i) text += "    | " + lines[i] + "\n";
  return text;
}

}  // namespace

// Cells count from 1, and a cell holding 0 is treated as a space. Blanks are trimmed at the end of
// each row and empty rows at the bottom, while empty rows above text stay, so each line keeps its
// place on the screen.
std::vector<std::string> ScreenLines(const Screen& screen) {
  std::vector<std::string> lines;
  for (int row = 1; row <= kRows; ++row) {
    int last = kCols;
    while (last >= 1 && (screen.at(row, last).ch == ' ' || screen.at(row, last).ch == 0)) --last;
    std::string line;
    for (int col = 1; col <= last; ++col) {
      const uint8_t ch = screen.at(row, col).ch;
      line += ch == 0 ? std::string(" ") : Cp437ToUtf8(ch);
    }
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Rounds to whole seconds before splitting, so no part can reach 60: 59.7 gives 00:01:00. Negative
// times count as 0, and hours may grow past two digits.
std::string ClockText(double seconds) {
  const long s = std::lround(std::max(seconds, 0.0));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return buf;
}

std::string DurationText(double seconds) {
  const long s = std::lround(std::max(seconds, 0.0));
  if (s == 0 || s % 60 != 0) return std::to_string(s) + "s";
  const long m = s / 60;
  if (m % 60 != 0)
    return m >= 60 ? std::to_string(m / 60) + "h" + std::to_string(m % 60) + "m" : std::to_string(m) + "m";
  return std::to_string(m / 60) + "h";
}

std::string HistoryStatusText(char status) {
  switch (status) {
    case '*': return "written by the last recorded run, not verified";
    case '+': return "written by the last recorded run, verified";
    case 'X': return "earlier back-up, not verified";
    case 'V': return "earlier back-up, verified";
    case 'C': return "Modified Files tape, written by the last recorded run, not verified";
    case 'D': return "Modified Files tape, written by the last recorded run, verified";
    case 'A': return "Modified Files tape, earlier back-up, not verified";
    case 'B': return "Modified Files tape, earlier back-up, verified";
    default: return "never used";
  }
}

// The first ten characters of a record are its date and its last one the status. An empty record
// gives a blank date and "never used". Indexes count from 0, so index 0 is "Set 1"; kModifiedTape
// is shown as "M".
std::string HistoryLine(int index, const std::string& record) {
  std::string name = index == kModifiedTape ? "M" : "Set " + std::to_string(index + 1);
  name.resize(7, ' ');
  const char status = record.empty() ? ' ' : record.back();
  std::string date = record.substr(0, std::min<size_t>(10, record.size()));
  date.resize(10, ' ');
  return name + date + "  " + HistoryStatusText(status);
}

std::string FormatReport(const RunReport& r) {
  std::string text = "Spoolwise unattended back-up, " + r.started + "\n";
  for (const std::string& s : r.ignored) text += "Ignored: " + s + "\n";
  std::string head;
  if (!r.kind.empty()) head += Label("Back-up", r.kind);
  if (!r.why.empty()) head += Label("Why", r.why);
  if (!r.tape.empty()) head += Label("Tape", r.tape);
  if (!r.software.empty()) head += Label("Tape software", r.software);
  if (!r.drives.empty()) head += Label("Drives", r.drives);
  if (!head.empty()) text += "\n" + head;
  if (!r.backupRun) text += "\nUser-controlled (/T): no tape software was run.\n";

  bool backupHeading = false, verifyHeading = false;
  for (const ReportedPass& p : r.passes) {
    const bool verify = p.result.pass == PassKind::Verify;
    if (!verify && !backupHeading) text += "\nBack-up pass\n", backupHeading = true;
    if (verify && !verifyHeading) text += "\nVerification pass\n", verifyHeading = true;
    text += PassLine(p);
    text += Quoted(p.screen, "Last screen of the tape software:");
  }
  if (!r.stopped.empty()) {
    text += "\n" + r.stopped + "\n";
    text += Quoted(r.stopScreen, "The screen:");
  }
  text += "\n";
  if (!r.verification.empty()) text += Label("Verification", r.verification);
  if (r.reachedRun) {
    text += Label("Skipped files", r.skippedFiles == 0
                                       ? std::string("none")
                                       : WithCommas(static_cast<uint64_t>(std::max(r.skippedFiles, 0))) +
                                             ", listed in " + r.skipList);
    text += Label("Total time", r.totalTime);
  }
  if (!r.rate.empty()) text += Label("Actual rate", r.rate);
  text += Label("Result", r.result);
  if (!r.history.empty()) {
    text += "\nHistory (LastArc.dt) now:\n";
    for (const auto& h : r.history) text += "  " + h + "\n";
  }
  text += "\n" + Label("Exit code", std::to_string(r.exitCode) + " (" + r.exitMeaning + ")");
  return text;
}

}  // namespace zob
