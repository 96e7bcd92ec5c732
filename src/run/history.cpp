// LastArc.dt, the history of the tape sets, and the rotation worked out from
// it: which set is used next and which set is verified.
#include "run/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "run/run_state.h"
#include "ui/inform.h"
#include "util/atomic_file.h"
#include "util/program_exit.h"
#include "util/small_utils.h"

namespace zob {
namespace {

constexpr int kRecords = 8;
constexpr int kModifiedTape = 7;

// One record from a line: the characters between double quotes when the line
// is quoted, else the line itself; leading blanks are dropped either way.
std::string RecordOf(std::string line) {
  // Lines are split at LF, so a CR LF file leaves a CR here; in an unquoted record it would be
  // taken for the status letter.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  line.erase(0, start);
  if (line[0] == '"') {
    size_t close = line.find('"', 1);
    // Without a closing quote the rest of the line is the record. In a quoted 03-01-2027+ the
    // closing quote is at 12, which gives 11 characters.
    return line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  return line;
}

// The lines of the file, ended by CR LF or by LF alone.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return lines;
}

// The "Never" record ends in a blank, so it has the same status as an empty one.
char StatusOf(const std::string& record) { return record.empty() ? ' ' : record.back(); }

// The marks of the most recent recorded run: among records of the same day
// the one carrying it was written last.
bool WrittenLast(char status) {
  return status == '*' || status == '+' || status == 'C' || status == 'D';
}

void Store(const std::string& text) {
  std::string err = WriteFileAtomic(kHistoryFile, text);
  if (!err.empty()) throw FatalError("The tape-set history was not saved. " + err);
}

// Screen row of a record in the tape window; 0 for a set that has no row.
int RowOf(int index) {
  const RunState& rs = RS();
  // Tested first, because index 7 would otherwise count as a set without a row. With HighestSet 2
  // the sets take rows 2 to 4 below WindowTop and this tape row 6, leaving one row between.
  if (index == kModifiedTape) return rs.WindowTop + rs.HighestSet + 4;
  if (index < 0 || index > rs.HighestSet) return 0;
  return rs.WindowTop + index + 2;
}

}  // namespace

// Writes the records as they stand in the run state, without quotes; RecordOf reads both forms.
void CreateHistory() {
  std::string text;
  for (const std::string& record : RS().History) text += record + "\r\n";
  Store(text);
}

// Loads the records, then in one pass finds the verified sets, the newest back-up and, if
// HighestSet is 0, the number of sets. It ends by settling the verification but does not set
// CurrentSet; ChooseCurrentSet does that from the values left here.
void ReadHistory() {
  RunState& rs = RS();
  rs.LastBackupSet = rs.HighestSet;
  rs.VerifySet = 0;
  rs.NextVerifySet = 0;
  rs.History.fill(kNeverUsed);
  rs.Verified.fill(false);

  std::optional<std::string> text = ReadWholeFile(kHistoryFile);
  struct stat st {};
  if (!text && ::stat(kHistoryFile, &st) == 0) {
    // There but unreadable: never replace it with an empty history.
    if (S_ISDIR(st.st_mode)) throw FatalError(std::string(kHistoryFile) + " is a directory");
    std::string why = "it cannot be opened";
    // Opened only to learn the reason from errno; if it opens this time, the general wording
    // stays.
    int fd = ::open(kHistoryFile, O_RDONLY | O_CLOEXEC);
    if (fd < 0) why = std::strerror(errno);
    else ::close(fd);
    throw FatalError(std::string("Cannot read ") + kHistoryFile + ": " + why);
  }
  if (!text || text->empty()) {
    CreateHistory();
  } else {
    std::vector<std::string> lines = LinesOf(*text);
    size_t count = std::min<size_t>(lines.size(), kRecords);
    for (size_t i = 0; i < count; ++i) {
      std::string record = RecordOf(lines[i]);
      rs.History[i] = record.empty() ? kNeverUsed : record;
    }
    // A short file is written out again with all eight records, keeping those just read and
    // filling the rest with "Never".
    if (count < kRecords) CreateHistory();
  }

  int best = 0;
  for (int i = 0; i < kRecords; ++i) {
    const std::string& record = rs.History[static_cast<size_t>(i)];
    switch (StatusOf(record)) {
      case 'X': case '*': case 'A': case 'C':
        rs.Verified[static_cast<size_t>(i)] = false;
        break;
      case 'V': case '+': case 'B': case 'D':
        rs.Verified[static_cast<size_t>(i)] = true;
        break;
      default:
        // With no configured number, the first record without a known mark ends the count: marks
        // on records 0 to 2 and none on 3 give HighestSet 2.
        if (rs.HighestSet == 0) rs.HighestSet = i - 1;
        break;
    }
    int day = DateToDays(std::string_view(record).substr(0, 10));
    // Suppose set 2 and then set 0 were written on one day: record 0 has '*' and record 2 'X', so
    // the equal date of record 2 does not displace set 0.
    const bool later = day > best || (day == best && day > 0 && WrittenLast(StatusOf(record)));
    if (later && (i < kModifiedTape || rs.ModifiedOnly)) {
      rs.LastBackupSet = i;
      best = day;
    }
  }

  // LastBackupSet may now lie above HighestSet; the wrap in SettleVerification and
  // ChooseCurrentSet then goes on with set 0.
  rs.HighestSet = std::min(rs.HighestSet, rs.MaxHighestSet);
  if (rs.HighestSet <= 0) {
    rs.HighestSet = 2;
    rs.LastBackupSet = 2;
  }

  SettleVerification();
}

// Walks once round the numbered sets, starting after the last back-up, and lets each verified set
// replace the one before, so the most recent in rotation order remains. With HighestSet 2,
// LastBackupSet 1 and sets 0 and 2 verified, the order is 2, 0, 1 and LastVerifiedSet becomes 0.
void SettleVerification() {
  RunState& rs = RS();
  rs.LastVerifiedSet = -1;
  int j = rs.LastBackupSet + 1;
  for (int n = 0; n <= rs.HighestSet; ++n) {
    if (j > rs.HighestSet) j = 0;
    if (rs.Verified[static_cast<size_t>(j)]) rs.LastVerifiedSet = j;
    ++j;
  }
  // The verification moves down one set at a time: after set 0, or when none is verified, it goes
  // to HighestSet.
  rs.VerifySet = rs.LastVerifiedSet - 1;
  if (rs.VerifySet < 0) rs.VerifySet = rs.HighestSet;
}

// Needs LastBackupSet and LastVerifiedSet settled. With HighestSet 2, a last back-up on set 2
// gives 3, which wraps to set 0; /M overrides the rotation with the Modified Files tape.
void ChooseCurrentSet() {
  RunState& rs = RS();
  rs.CurrentSet = rs.LastBackupSet + 1;
  if (rs.CurrentSet > rs.HighestSet) rs.CurrentSet = 0;
  if (rs.ModifiedOnly) rs.CurrentSet = kModifiedTape;
  rs.NextVerifySet = rs.LastVerifiedSet - 1;
  if (rs.NextVerifySet < 0) rs.NextVerifySet = rs.HighestSet;
}

// Builds the whole file from the records in the run state and replaces it in one write. The
// records in memory keep their old dates and marks.
void WriteHistory() {
  RunState& rs = RS();
  const std::string today = DateText();
  std::string text;
  for (int i = 0; i < kRecords; ++i) {
    const std::string& record = rs.History[static_cast<size_t>(i)];
    // The last character is the status letter, taken off here and put back, perhaps changed, when
    // the line is built.
    std::string date = record.empty() ? std::string() : record.substr(0, record.size() - 1);
    char status = StatusOf(record);
    // Marks of the last run become plain ones first, so that only the record written now carries
    // such a mark; ReadHistory relies on it to order back-ups of the same day.
    switch (status) {
      case '*': status = 'X'; break;
      case '+': status = 'V'; break;
      case 'C': status = 'A'; break;
      case 'D': status = 'B'; break;
      default: break;
    }
    if (i == rs.CurrentSet) {
      // A VerifySet of -1, set when the user stops the verification, matches no record and so
      // gives '*'.
      status = i == rs.VerifySet ? '+' : '*';
      date = today;
    }
    // Comes after the current-set test because that has already given this record '*' or '+' when
    // it is the current set; the tape's own letters must replace them.
    if (i == kModifiedTape && rs.ModifiedOnly) {
      status = rs.VerifySet == kModifiedTape ? 'D' : 'C';
      date = today;
    }
    text += '"' + date + status + "\"\r\n";
  }
  Store(text);
}

// Blanks the comment column, then prints in rising priority, since one set can earn several
// comments and the last one printed stays.
void ShowRotationComments() {
  const RunState& rs = RS();
  const int col = rs.TapeWindowLeft + 20;
  const int a = CalcAttr(0, 2);
  for (int i = 0; i <= rs.HighestSet; ++i) FastPrint(std::string(14, ' '), RowOf(i), col, a);
  FastPrint(std::string(14, ' '), RowOf(kModifiedTape), col, a);
  if (int row = RowOf(rs.LastBackupSet); rs.LastBackupSet >= 0 && row > 0)
    FastPrint("Last back-up", row, col, a);
  if (int row = RowOf(rs.LastVerifiedSet); rs.LastVerifiedSet >= 0 && row > 0)
    FastPrint("Last verified", row, col, a);
  if (int row = RowOf(rs.NextVerifySet); row > 0) {
    SetColor(1, 2);
    Locate(row, col);
    PrintText("Next to verify");
  }
  if (rs.CurrentSet == rs.VerifySet) {
    if (int row = RowOf(rs.VerifySet); row > 0) {
      SetColor(15, 2);
      Locate(row, col);
      // Padded to 14 characters to cover "Next to verify" when both fall on the same row.
      PrintText("Will verify   ");
    }
  }
}

void ShowCantSwapModified() {
  InformBox(6, 15, 50, 1, RS().MousePresent, 2,
            "Can't Swap /M Tape\x04You have started Spoolwise with the /M (Modified Files) option "
            "which ONLY uses the Modified Files Tape.  To use the other tapes re-start Spoolwise "
            "without the /M option.");
}

}  // namespace zob
