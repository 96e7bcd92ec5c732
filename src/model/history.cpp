// LastArc.dt, the history of the tape sets: its records from the text, and
// the text written back after a run.
#include "model/history.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/text.h"
#include "model/rotation.h"

namespace zob {
namespace {

constexpr int kRecords = kHistoryRecords;

// One record from a line: the characters between double quotes when the line
// is quoted, else the line itself; leading blanks are dropped either way.
std::string RecordOf(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  line.erase(0, start);
  if (line[0] == '"') {
    size_t close = line.find('"', 1);
    // Without a closing quote the rest of the line is taken. Otherwise close - 1 is the length
    // between the quotes: "ab" in quotes has close at 3 and yields 2 characters.
    return line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  return line;
}

}  // namespace

ParsedHistory ParseHistory(std::string_view text) {
  ParsedHistory parsed;
  parsed.records.fill(kNeverUsed);
  const std::vector<std::string_view> lines = SplitLines(text);
  const size_t count = std::min<size_t>(lines.size(), kRecords);
  for (size_t i = 0; i < count; ++i) {
    std::string record = RecordOf(std::string(lines[i]));
    // An empty line keeps its place as a never-used set, so the records after it do not move to
    // other sets.
    parsed.records[i] = record.empty() ? kNeverUsed : record;
  }
  parsed.complete = count == kRecords;
  return parsed;
}

// The marks of the last run are made ordinary before this run's are set, because RotationOf lets a
// marked record win among those of the same day.
std::string HistoryText(const HistoryRecords& records, const HistoryRun& run) {
  std::string text;
  for (int i = 0; i < kRecords; ++i) {
    const std::string& record = records[static_cast<size_t>(i)];
    std::string date = record.empty() ? std::string() : record.substr(0, record.size() - 1);
    char status = StatusOf(record);
    switch (status) {
      case '*': status = 'X'; break;
      case '+': status = 'V'; break;
      case 'C': status = 'A'; break;
      case 'D': status = 'B'; break;
      default: break;
    }
    if (i == run.currentSet) {
      status = i == run.verifySet ? '+' : '*';
      date = run.today;
    }
    // Comes after the current-set step on purpose: when the current set is this tape, C or D must
    // replace the star or plus just given.
    if (i == kModifiedTape && run.modifiedOnly) {
      status = run.verifySet == kModifiedTape ? 'D' : 'C';
      date = run.today;
    }
    text += '"' + date + status + "\"\r\n";
  }
  return text;
}

}  // namespace zob
