// The results window, the elapsed time of a run and the collected list of
// skipped files.
#include "app/results.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "base/atomic_file.h"
#include "base/drive_map.h"
#include "base/small_utils.h"
#include "base/text.h"
#include "console/console.h"
#include "console/window.h"
#include "model/run_state.h"
#include "ui/ok_button.h"

namespace zob {
namespace {

constexpr double kMegabyte = 1048576.0;

int32_t SecondsOfDay(const std::string& time) {
  auto part = [&](size_t at) {
    return at < time.size() ? LeadingNumber(std::string_view(time).substr(at, 2)) : 0;
  };
  return part(6) + 60 * part(3) + 3600 * part(0);
}

std::string TwoDigits(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// Pads on the left only; text already as wide as the column is returned uncut.
std::string RightAligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

bool IsDriveLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return a == b;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

constexpr size_t kTextWidth = 38;  // columns 22 to 59

// A text over two rows of the window: broken where a phrase ends (after
// ": ", before " (") when the rest then fits the second row, else at the
// last blank that fits; what is left over is clipped.
std::pair<std::string, std::string> TwoRows(const std::string& text) {
  if (text.size() <= kTextWidth) return {text, {}};
  auto split = [&](size_t at, size_t skip) { return std::pair(text.substr(0, at), text.substr(at + skip)); };
  for (size_t at = 0; at < text.size() && at <= kTextWidth; ++at) {
    const bool colon = text.compare(at, 2, ": ") == 0 && at + 1 <= kTextWidth;
    const bool paren = text.compare(at, 2, " (") == 0;
    if (!colon && !paren) continue;
    auto rows = colon ? split(at + 1, 1) : split(at, 1);
    if (rows.second.size() <= kTextWidth) return rows;
  }
  size_t blank = text.rfind(' ', kTextWidth);
  auto rows = blank == std::string::npos || blank == 0 ? split(kTextWidth, 0) : split(blank, 1);
  rows.second.resize(std::min(rows.second.size(), kTextWidth));
  return rows;
}

// What row 9 says for an outcome that is not complete: the reason, when
// one is known, as a sentence.
std::string NotCompleteText(OutcomeCode outcome, const std::string& reason) {
  if (reason.empty()) return OutcomeText(outcome);
  std::string text = reason;
  if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  if (text.back() != '.') text += '.';
  return text;
}

}  // namespace

const char* OutcomeText(OutcomeCode outcome) {
  switch (outcome) {
    case kNoFiles: return "No files to back-up.";
    case kFilesSkipped: return "Files skipped due to SHARE";
    case kCancelled: return "Cancelled by operator.";
    case kNoTape: return "No tape in drive.";
    default: return "";
  }
}

void DeleteOldSkipList(const DriveMap& drives, const std::string& skipList) {
  if (skipList.empty()) return;
  if (auto path = DrivePath(drives, 'C', skipList)) std::remove(path->c_str());
}

Elapsed ElapsedTime(const std::string& start, const std::string& end) {
  int32_t diff = SecondsOfDay(end) - SecondsOfDay(start);
  // From 23:59:50 to 00:00:10 the difference is 10 - 86390 = -86380; adding a day's seconds gives
  // the 20 that passed.
  if (diff < 0) diff += 86400;
  Elapsed e;
  e.hours = diff / 3600;
  const int32_t rest = diff - 3600 * e.hours;
  e.minutes = rest / 60;
  e.seconds = rest - 60 * e.minutes;
  return e;
}

std::string RateText(int64_t bytes, const Elapsed& elapsed) {
  double runMinutes = 60.0 * elapsed.hours + elapsed.minutes + elapsed.seconds / 60.0;
  // A run that took no measurable time is counted as one second.
  if (runMinutes <= 0) runMinutes = 1.0 / 60.0;
  // For example, 5242880 bytes in two minutes are 5 / 2 = 2.5, shown as "  2.500 Mb/minute".
  double rate = static_cast<double>(bytes) / (runMinutes * kMegabyte);
  if (rate >= 1.0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%7.3f", rate);
    return std::string(buf) + " Mb/minute";
  }
  // A kB here is a thousandth of the Mb above, not 1024 bytes: a rate of 0.5 shows as 500, padded
  // to seven characters like the other form.
  return RightAligned(WithCommas(static_cast<uint64_t>(std::llround(rate * 1000.0))), 7) + " kB/minute";
}

namespace {

// Row 9 (and 10): why the run did not complete, or its rate and the
// cartridges a back-up went on to.
void ShowHowItWent(Console& con, const RunState& rs, OutcomeCode counted, const Elapsed& elapsed) {
  con.Locate(9, 22);
  if (counted != kCompleted) {
    const auto [first, second] = TwoRows(NotCompleteText(counted, rs.OutcomeReason));
    if (second.empty()) {
      con.PrintLine(first);
    } else {
      con.PrintText(first);
      con.Locate(10, 22);
      con.PrintLine(second);
    }
    return;
  }
  con.PrintText("Actual rate:  " + RateText(rs.TotalBytes, elapsed));
  // A back-up that went on on later cartridges names them.
  if (rs.CartridgesUsed.size() > 1) {
    std::string names;
    for (const std::string& n : rs.CartridgesUsed) names += (names.empty() ? "" : ", ") + n;
    con.Locate(10, 22);
    con.PrintText(
        ("Tapes used:  " + std::to_string(rs.CartridgesUsed.size()) + " (" + names + ")").substr(0, 37));
  }
}

// The list this run collected (an older one under another name is not
// this run's).
void ShowSkipListNote(Console& con, const DriveMap& drives, const std::string& skipList) {
  auto list = skipList.empty() ? std::nullopt : DrivePath(drives, 'C', skipList);
  if (!list || !FileExists(*list)) return;
  con.SetColor(15, 1);
  con.Locate(11, 22);
  con.PrintText("Error list in C" + skipList);
}

}  // namespace

void ShowResults(Console& con, const RunState& rs, const RunOutcome& outcome, const Elapsed& elapsed) {
  con.SetColor(14, 1);
  DrawWindow(con, {.title = outcome.reported == kCompleted ? "Back-up Complete" : "Back-up Cancelled",
                   .top = 5,
                   .left = 20,
                   .bottom = 13,
                   .right = 60,
                   .attr = 30,
                   .sound = WindowSound::Click});
  con.Locate(7, 22);
  con.PrintText("Total time:  " + TwoDigits(elapsed.hours) + ":" + TwoDigits(elapsed.minutes) + ":" +
                TwoDigits(elapsed.seconds));
  ShowHowItWent(con, rs, outcome.counted, elapsed);
  ShowSkipListNote(con, rs.Drives, rs.SkipListName);
  WaitForOk(con, 12, 40);
}

void CollectSkipList(Console& con, const DriveMap& drives, const std::string& skipList,
                     const std::string& drive) {
  if (drive.size() != 1 || !IsDriveLetter(drive[0]) || skipList.empty()) return;
  if (drive[0] == 'C' || drive[0] == 'c') return;
  auto from = DrivePath(drives, drive[0], skipList);
  auto into = DrivePath(drives, 'C', skipList);
  if (!from || !into || SameFile(*from, *into)) return;
  auto notJoined = [&](const std::string& why) {
    con.PrintLine(drive + skipList + " not joined to C" + skipList + ".  " + why + ".");
  };
  // Only lists of the user's own are read: a drive's folder may belong to
  // someone else, who could put a link or a FIFO there.
  const OwnFile list = ReadOwnFile(*from, kMaxSkipList);
  if (!list.text) {
    if (!list.missing) notJoined(list.refusal);
    return;
  }
  const OwnFile onC = ReadOwnFile(*into, kMaxSkipList);
  if (!onC.text && !onC.missing) return notJoined(onC.refusal);
  const std::string joined = onC.text.value_or(std::string()) + *list.text;
  if (joined.size() > kMaxSkipList) return notJoined("the joined list would be too long");
  // The drive's list goes only once the joined list is safely written; when
  // it cannot be (a full disk), it stays where it is, and the run says so
  // on its screen as a copy command would.
  if (WriteError err = WriteNewFileAtomic(*into, joined, 0600)) {
    notJoined(*err);
  } else {
    std::remove(from->c_str());
  }
}

}  // namespace zob
