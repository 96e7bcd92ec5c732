// The plain-text report of a run with nobody there, for the person who reads
// it the next morning (cron mails it, the journal keeps it). The facts are
// gathered by the unattended driver; this module only words them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "console/cell.h"
#include "app/tape_run.h"

namespace zob {

// A screen's rows as UTF-8 text, trailing blanks and trailing empty rows
// left out.
std::vector<std::string> ScreenLines(const Screen& screen);

struct ReportedPass {
  DrivePassResult result;
  double timeLimit = 0;             // seconds, when one was set
  std::vector<std::string> screen;  // the tape software's last screen, for a failed drive
};

struct RunReport {
  std::string started;               // "Monday 03-01-2027 02:00:05"
  std::vector<std::string> ignored;  // the switches of the command line that nothing read
  std::string kind;                  // what kind of back-up, in words
  std::string why;                   // why the schedule chose it
  std::string tape;                  // the set and its cartridge
  std::string software;              // the tape software's name
  std::string drives;                // "C through D", or why there are none
  bool backupRun = true;             // false in user-controlled mode (/T)
  bool reachedRun = false;           // the run itself began (the back-up pass, or recording with /T)
  std::vector<ReportedPass> passes;
  std::string verification;  // due or not, and the verdict
  std::string stopped;       // why the run ended early (a question, no tape, a damaged file)
  std::vector<std::string> stopScreen;
  int skippedFiles = 0;
  std::string skipList;              // where the collected list is
  std::string totalTime;             // HH:MM:SS
  std::string rate;                  // "  1.234 Mb/minute", when the run completed
  std::string result;                // the results window's title and text
  std::vector<std::string> history;  // what LastArc.dt now says, one line per set
  int exitCode = 0;
  std::string exitMeaning;
};

std::string FormatReport(const RunReport& report);

// The status letter of a history record, in words.
std::string HistoryStatusText(char status);
// One set's line of the report's history: "Set 2   03-01-2027  ...".
std::string HistoryLine(int index, const std::string& record);
// HH:MM:SS of a number of seconds.
std::string ClockText(double seconds);
// "2s", "15m", "6h", or "1h30m".
std::string DurationText(double seconds);

}  // namespace zob
