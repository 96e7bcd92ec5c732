#include "base/word_wrap.h"

#include <algorithm>

namespace zob {
namespace {

constexpr size_t kMaxLines = 100;

// Characters that take room: the markers do not.
int Visible(std::string_view s) {
  return static_cast<int>(std::count_if(s.begin(), s.end(), [](char c) { return c != '|'; }));
}

// For a piece whose word (without the blank or "~" after it) is longer
// than width: how many characters of it fill one line; 0 for any other.
size_t LongWordCut(std::string_view piece, int width) {
  std::string_view word = piece;
  while (!word.empty() && (word.back() == ' ' || word.back() == '~')) word.remove_suffix(1);
  if (width <= 0 || Visible(word) <= width) return 0;
  size_t take = 0;
  for (int shown = 0; take < word.size() && (shown < width || word[take] == '|'); ++take)
    if (word[take] != '|') ++shown;
  return take;
}

}  // namespace

WrappedMessage WrapMessage(std::string_view message, int width) {
  WrappedMessage out;
  std::vector<std::string>& lines = out.lines;
  lines.emplace_back();
  std::string text(message);
  bool open = false;  // a highlight runs on past the end of the line so far
  auto endLine = [&]() -> bool {
    if (lines.size() >= kMaxLines) return false;
    if (open) lines.back() += '|';
    lines.emplace_back(open ? "|" : "");
    return true;
  };
  while (!text.empty()) {
    const size_t space = text.find(' ');
    size_t cut = space == std::string::npos ? text.size() : space + 1;
    if (const size_t tilde = text.find('~'); tilde != std::string::npos) {
      // A line break wins when it fits, and always when it comes before the
      // end of the word: a "~" is never shown.
      if (tilde < cut || Visible(lines.back()) + Visible(text.substr(0, tilde + 1)) <= width) cut = tilde + 1;
    }
    const std::string piece = text.substr(0, cut);
    if (const size_t room = LongWordCut(piece, width); room != 0) {
      // A word longer than a whole line: as much of it as fits, on a line
      // of its own, and the rest on the next.
      if (Visible(lines.back()) > 0 && !endLine()) break;
      for (char c : text.substr(0, room))
        if (c == '|') open = !open;
      lines.back() += text.substr(0, room);
      text.erase(0, room);
      if (!endLine()) break;
      continue;
    }
    if (Visible(lines.back()) + Visible(piece) > width && !endLine()) break;
    for (char c : piece)
      if (c == '|') open = !open;
    text.erase(0, cut);
    text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
    if (piece.back() != '~') {
      lines.back() += piece;
      continue;
    }
    lines.back() += piece.substr(0, piece.size() - 1);
    if (text.empty()) break;  // a closing "~" adds no empty line
    if (!endLine()) break;
  }
  out.rest = std::move(text);
  return out;
}

}  // namespace zob
