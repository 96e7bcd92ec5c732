/*
 * Builds the longer list in memory, old text first and then each skipped name quoted on its own
 * line, and replaces the file with it.
 */
#include "tape/io/skip_list.h"

#include "tape/format/tar_names.h"
#include "tape/io/checked_folder.h"

namespace zobtape {
namespace {

constexpr size_t kMaxSkipList = 16u << 20;
constexpr const char* kSkipList = "SkipList.txt";

}  // namespace

void AddToSkipList(const std::string& dir, const std::vector<std::string>& skipped) {
  CheckedFolder folder = CheckedFolder::OpenAsItIs(dir);
  std::string text = folder.ReadOwnFile(kSkipList, kMaxSkipList).value_or("");
  // Keeps the first new name off an unfinished last line.
  if (!text.empty() && text.back() != '\n') text += '\n';
  for (const auto& p : skipped) text += QuoteTarName(p) + "\n";
  folder.Replace(kSkipList, text);
}

}  // namespace zobtape
