// LastArc.dt, the history of the tape sets: read, created and written back
// after a run; the rotation worked out from it goes into the run state.
#include "model/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/program_exit.h"
#include "base/text.h"
#include "console/clock.h"
#include "model/rotation.h"
#include "model/run_state.h"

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

void Store(const std::string& text) {
  if (WriteError err = WriteFileAtomic(kHistoryFile, text))
    throw FatalError("The tape-set history was not saved. " + *err);
}

}  // namespace

// Writes the records without quotes, which RecordOf accepts as well; they must be in the run state
// first.
void CreateHistory() {
  std::string text;
  for (const std::string& record : RS().History) text += record + "\r\n";
  Store(text);
}

// The rotation is worked out last, from the records just read and the highest set, maximum and /M
// setting already in the run state, so those must be set before this call.
void ReadHistory() {
  RunState& rs = RS();
  rs.History.fill(kNeverUsed);

  std::optional<std::string> text = ReadWholeFile(kHistoryFile);
  struct stat st {};
  // Tells a file that is there but could not be read from a missing one, which goes on as empty
  // text and is created below.
  if (!text && ::stat(kHistoryFile, &st) == 0) {
    // There but unreadable: never replace it with an empty history.
    if (S_ISDIR(st.st_mode)) throw FatalError(std::string(kHistoryFile) + " is a directory");
    std::string why = "it cannot be opened";
    // Opened again only to learn the reason for the message.
    int fd = ::open(kHistoryFile, O_RDONLY | O_CLOEXEC);
    if (fd < 0) why = std::strerror(errno);
    else ::close(fd);
    throw FatalError(std::string("Cannot read ") + kHistoryFile + ": " + why);
  }
  const ParsedHistory parsed = ParseHistory(text.value_or(std::string()));
  rs.History = parsed.records;
  // A short file is written back with the records it had, filled up to the full number with
  // never-used ones.
  if (!parsed.complete) CreateHistory();

  rs.rotation = RotationOf({rs.History, rs.rotation.highestSet, rs.MaxHighestSet, rs.ModifiedOnly});
}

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

// Works from the records in the run state without reading the file again, so ReadHistory must have
// run before.
void WriteHistory() {
  const RunState& rs = RS();
  Store(HistoryText(rs.History, {rs.rotation.currentSet, rs.rotation.verifySet, rs.ModifiedOnly, DateText()}));
}

}  // namespace zob
