#include "app/drive_map_notice.h"

#include <string>

#include "base/drive_map.h"
#include "ui/inform.h"

namespace zob {
namespace {

// The message box reads "~" as a line break and "|" as a highlight: a file
// name or a line of the map must not steer it.
std::string Plain(std::string text) {
  for (char& c : text) {
    if (c == '~') c = '-';
    if (c == '|') c = '\xB3';
  }
  return text;
}

}  // namespace

void ShowDriveMapProblems(Console& con, const DriveMap& map, bool mouse) {
  if (map.problems.empty()) return;
  std::string text;
  for (const std::string& problem : map.problems) {
    const std::string where = map.source.empty() ? "" : map.source + ", ";
    text += Plain(where + problem) + "~";
  }
  text += "The other drives are used as the map names them.";
  Inform(con, {.row = 8,
               .col = 10,
               .width = 60,
               .kind = BoxKind::Note,
               .mouse = mouse,
               .sound = WindowSound::Chirp,
               .title = "Drive Map",
               .message = text});
}

}  // namespace zob
