// The function-key hint bar on rows 23 and 24, from the built-in table and an
// optional fkey.lst in the current directory; and the mouse set-up.
#include "ui/key_bar.h"

#include <cctype>
#include <optional>
#include <vector>

#include "base/atomic_file.h"
#include "base/text.h"
#include "console/console.h"

namespace zob {
namespace {

constexpr int kLabelRow = 23;
constexpr const char* kKeyFile = "fkey.lst";

struct Hint {
  std::string key, label, action;
  int column = 0;
};

const std::string kEnter = "\x11\xC4\xC4\xD9";

const std::vector<Hint>& BuiltIn() {
  static const std::vector<Hint> table{
      {"A", "~A", "Move", 70},          {"a", "~a", "Move", 70},
      {"C", "Esc", "Cancel", 75},       {"F", kEnter + "Enter", "Continue", 51},
      {"N", "PgDn", "Next", 60},        {"o", kEnter, "Ok", 51},
      {"P", "PgUp", "Prev", 65},        {"Q", "Esc", "Quit", 76},
      {"S", kEnter, "Select", 41},      {"s", "Esc", "Stop", 77},
      {"T", "TAB\xC4\x10", "Next", 48}, {"t", "TAB\x11\xC4", "Prev", 54},
      {"y", kEnter, "Yes", 35},         {"n", "Esc", "No", 45},
  };
  return table;
}

// One line of fkey.lst: key, label, action, column, separated by commas. A
// field in double quotes may hold commas and leading spaces; an unquoted
// field loses its surrounding blanks. A line that does not give four fields,
// a one-letter key and a column of 1 to 80 is no entry.
std::optional<Hint> ParseLine(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  std::vector<std::string> fields;
  size_t i = 0;
  const size_t n = line.size();
  for (;;) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::string f;
    if (i < n && line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      if (close == std::string::npos) return std::nullopt;
      f = line.substr(i + 1, close - i - 1);
      i = close + 1;
      while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
      if (i < n && line[i] != ',') return std::nullopt;
    } else {
      const size_t comma = line.find(',', i);
      const size_t end = comma == std::string::npos ? n : comma;
      f = line.substr(i, end - i);
      while (!f.empty() && (f.back() == ' ' || f.back() == '\t')) f.pop_back();
      i = end;
    }
    fields.push_back(std::move(f));
    if (i >= n) break;
    ++i;  // the comma
  }
  if (fields.size() != 4 || fields[0].size() != 1) return std::nullopt;
  const std::string& col = fields[3];
  if (col.empty() || col.size() > 3) return std::nullopt;
  for (char c : col)
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  const int column = std::stoi(col);
  if (column < 1 || column > 80) return std::nullopt;
  return Hint{fields[0], fields[1], fields[2], column};
}

std::vector<Hint> ReadKeyFile() {
  std::vector<Hint> out;
  if (!FileExists(kKeyFile)) return out;
  const auto text = ReadWholeFile(kKeyFile);
  if (!text) return out;
  for (std::string_view line : SplitLines(*text))
    if (auto h = ParseLine(std::string(line))) out.push_back(std::move(*h));
  return out;
}

void RemoveFirst(std::string& keys, const std::string& key) {
  const size_t at = keys.find(key);
  if (at != std::string::npos) keys.erase(at, key.size());
}

void Centre(std::string& shorter, size_t longer) {
  if (shorter.size() >= longer) return;
  const size_t diff = longer - shorter.size();
  shorter = std::string(diff / 2, ' ') + shorter + std::string(diff - diff / 2, ' ');
}

// Keeps the hint on its own row: nothing runs past column 80.
void PrintClipped(Console& con, const std::string& text, int row, int col, int attr) {
  const size_t room = static_cast<size_t>(kCols - col + 1);
  con.FastPrint(text.substr(0, room), row, col, attr);
}

void DrawHint(Console& con, const Hint& h, int barAttr) {
  std::string label = h.label, action = h.action;
  if (label == "~A") label = "\x18  \x19";
  if (label == "~a") label = "\x18\x1A\x1B\x19";
  Centre(label, action.size());
  Centre(action, label.size());
  PrintClipped(con, label, kLabelRow, h.column, 112);
  PrintClipped(con, action, kLabelRow + 1, h.column, barAttr);
}

}  // namespace

std::string ShowKeyBar(Console& con, std::string keys) {
  const int bar = con.ReadCell(kLabelRow + 1, 1, true);
  const std::string blank(kCols, ' ');
  con.FastPrint(blank, kLabelRow, 1, bar);
  con.FastPrint(blank, kLabelRow + 1, 1, bar);

  for (const Hint& h : ReadKeyFile()) {
    const size_t at = keys.find(h.key);
    if (at == std::string::npos) continue;
    if (!h.label.empty() && h.label[0] == '[') {
      const std::string inner = h.label.size() >= 2 ? h.label.substr(1, h.label.size() - 2) : "";
      keys.replace(at, h.key.size(), inner);
    } else {
      DrawHint(con, h, bar);
    }
    RemoveFirst(keys, h.key);
  }
  if (keys.empty()) return keys;
  for (const Hint& h : BuiltIn()) {
    if (keys.find(h.key) == std::string::npos) continue;
    DrawHint(con, h, bar);
    RemoveFirst(keys, h.key);
  }
  return keys;
}
bool MouseSet(Console& con) {
  if (!con.ResetMouse()) return false;
  // The cell under the pointer in its own background colour with a bright
  // white diamond.
  Mouse(con, true).SetTextPointer(0x7000, 0x0F04);
  return true;
}

}  // namespace zob
