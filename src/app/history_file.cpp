#include "app/history_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "base/atomic_file.h"
#include "base/program_exit.h"
#include "base/unique_fd.h"
#include "console/clock.h"
#include "model/history.h"
#include "model/rotation.h"

namespace zob {
namespace {

void Store(const std::string& text) {
  if (WriteError err = WriteFileAtomic(kHistoryFile, text))
    throw FatalError("The tape-set history was not saved. " + *err);
}

}  // namespace

RotationSettings RotationSettingsOf(const RunState& rs) {
  return {rs.rotation.highestSet, rs.MaxHighestSet, rs.ModifiedOnly};
}

void CreateHistory(const HistoryRecords& records) {
  std::string text;
  for (const std::string& record : records) text += record + "\r\n";
  Store(text);
}

HistoryRead ReadHistory(const RotationSettings& settings) {
  std::optional<std::string> text = ReadWholeFile(kHistoryFile);
  struct stat st {};
  if (!text && ::stat(kHistoryFile, &st) == 0) {
    // There but unreadable: never replace it with an empty history.
    if (S_ISDIR(st.st_mode)) throw FatalError(std::string(kHistoryFile) + " is a directory");
    const std::string what = std::string("Cannot read ") + kHistoryFile;
    if (!UniqueFd(::open(kHistoryFile, O_RDONLY | O_CLOEXEC))) throw FatalError(ErrnoMessage(what));
    throw FatalError(what + ": it cannot be opened");
  }
  const ParsedHistory parsed = ParseHistory(text.value_or(std::string()));
  if (!parsed.complete) CreateHistory(parsed.records);
  return {parsed.records,
          RotationOf({parsed.records, settings.highestSet, settings.maxHighestSet, settings.modifiedOnly})};
}

HistoryRun HistoryRunOf(const RunState& rs, const Clock& clock) {
  return {rs.rotation.currentSet, rs.rotation.verifySet, rs.ModifiedOnly, clock.DateText()};
}

void WriteHistory(const HistoryRecords& records, const HistoryRun& run) { Store(HistoryText(records, run)); }

}  // namespace zob
