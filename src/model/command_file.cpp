#include "model/command_file.h"

#include "base/text.h"

namespace zob {
namespace {

bool IsSectionLine(std::string_view line) {
  if (line.size() < 6) return false;
  static constexpr char kTag[] = "TAPESW";
  for (size_t i = 0; i < 6; ++i) {
    char c = line[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kTag[i]) return false;
  }
  return true;
}

// The name from character 10 on, leading blanks removed.
std::string SectionName(std::string_view line) {
  if (line.size() < 10) return {};
  line.remove_prefix(9);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  return std::string(line);
}

// A tab is a character like any other here: a tab-indented line is a command.
bool IsCommentLine(std::string_view line) {
  return line.empty() || line.front() == '*' || line.front() == ' ';
}

// The lines of one section from a position on: it ends at the end of the
// file or at the next section's line.
class SectionLines {
 public:
  SectionLines(const std::vector<std::string>& lines, size_t at) : lines_(lines), at_(at) {}
  // The next line; false at the end of the section.
  bool Next(std::string& line) {
    if (at_ >= lines_.size() || IsSectionLine(lines_[at_])) return false;
    line = lines_[at_++];
    return true;
  }

 private:
  const std::vector<std::string>& lines_;
  size_t at_;
};

}  // namespace

std::vector<std::string> CommandFileLines(std::string_view text) {
  if (auto eof = text.find('\x1a'); eof != std::string_view::npos) text = text.substr(0, eof);
  std::vector<std::string> lines;
  for (std::string_view line : SplitLines(text)) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
  }
  return lines;
}

std::array<std::string, 11> TapeSoftwareNamesOf(const std::vector<std::string>& lines) {
  std::array<std::string, 11> names{};
  size_t n = 1;
  for (const auto& line : lines) {
    if (n > 10) break;
    if (IsSectionLine(line)) names[n++] = SectionName(line);
  }
  return names;
}

CommandSection CommandSectionOf(const std::vector<std::string>& lines, int index, bool append,
                                bool modifiedOnly) {
  CommandSection section;
  size_t at = 0;
  int count = 0;
  while (at < lines.size() && count != index) {
    if (IsSectionLine(lines[at])) {
      ++count;
      section.name = SectionName(lines[at]);
    }
    ++at;
  }
  if (at >= lines.size() || count != index) return section;
  section.found = true;

  SectionLines next(lines, at);
  std::string line, unused;
  do {
    if (!next.Next(line)) return section;
  } while (IsCommentLine(line));
  section.verifyCommand = line;
  if (!next.Next(unused) || !next.Next(unused)) return section;
  if (!next.Next(section.tapeCheckCommand) || !next.Next(section.backupCommand)) return section;
  // The back-up lines for full, /A, /M and /A with /M follow in that order.
  const int skip = modifiedOnly ? (append ? 3 : 2) : (append ? 1 : 0);
  for (int i = 0; i < skip; ++i)
    if (!next.Next(section.backupCommand)) return section;
  section.complete = true;
  return section;
}

}  // namespace zob
