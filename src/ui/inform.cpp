// The message box: a framed window with a title, a word-wrapped message with
// highlighted stretches, buttons by kind, scrolling, keys and mouse; the
// screen is given back as it was when the box closes.
#include "ui/inform.h"

#include <cmath>

#include "base/small_utils.h"
#include "console/console.h"
#include "console/window.h"
#include "ui/key_bar.h"
#include "ui/pointer_wait.h"

namespace zob {
namespace {

constexpr size_t kMaxLines = 100;
constexpr int kVisible = 7;

int Visible(const std::string& s) {
  int n = 0;
  for (char c : s)
    if (c != '|') ++n;
  return n;
}

int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

struct Colours {
  int window, text, highlight, track, thumb, buttons, titleFg, titleBg;
};

Colours PickColours(int kind) {
  const bool blink = kind == 3 || kind == 4;
  if (IsColour())
    return {CalcAttr(14, 3), CalcAttr(14, 3), CalcAttr(15, 3), CalcAttr(14, 0),
            CalcAttr(15, 3), CalcAttr(0, 7), blink ? 31 : 15, 3};
  return {CalcAttr(7, 0), CalcAttr(7, 0), CalcAttr(15, 0), CalcAttr(7, 0),
          CalcAttr(15, 0), CalcAttr(0, 7), blink ? 31 : 15, 0};
}

void ShowMessageLines(int row, int left, int top, const std::vector<std::string>& lines,
                      const Colours& k) {
  for (int i = 0; i < kVisible; ++i) {
    const size_t idx = static_cast<size_t>(top + i);
    const std::string line = idx < lines.size() ? lines[idx] : std::string();
    std::string plain;
    std::vector<int> marks;  // visible positions of the markers
    for (char c : line) {
      if (c == '|')
        marks.push_back(static_cast<int>(plain.size()));
      else
        plain += c;
    }
    const int r = row + i + 1, c0 = left + 2;
    FastPrint(plain, r, c0, k.text);
    auto paint = [&](int from, int to) {
      if (to > from)
        FastPrint(std::string_view(plain).substr(static_cast<size_t>(from),
                                                 static_cast<size_t>(to - from)),
                  r, c0 + from, k.highlight);
    };
    const int len = static_cast<int>(plain.size());
    size_t m = 0;
    for (; m + 1 < marks.size(); m += 2) paint(marks[m], marks[m + 1]);
    if (m < marks.size()) {
      if (line.back() == '|')
        paint(0, marks[m]);
      else
        paint(marks[m], len);
    }
  }
}

struct Regs {
  int ax = 0, bx = 0, cx = 0, dx = 0;
};
Regs Mouse(int service, int present, int bx = 0, int cx = 0, int dx = 0) {
  Regs r{service, bx, cx, dx};
  MouseCall(r.ax, r.bx, r.cx, r.dx, present);
  return r;
}

}  // namespace

std::vector<std::string> WrapMessage(std::string& text, int width) {
  std::vector<std::string> lines(1);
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
    const size_t tilde = text.find('~');
    if (tilde != std::string::npos) {
      const std::string upTo = text.substr(0, tilde + 1);
      // A line break wins when it fits, and always when it comes before the
      // end of the word: a "~" is never shown.
      if (tilde < cut || Visible(lines.back()) + Visible(upTo) <= width) cut = tilde + 1;
    }
    const std::string piece = text.substr(0, cut);
    if (Visible(lines.back()) + Visible(piece) > width) {
      if (!endLine()) break;
    }
    for (char c : piece)
      if (c == '|') open = !open;
    text.erase(0, cut);
    const size_t keep = text.find_first_not_of(' ');
    text.erase(0, keep == std::string::npos ? text.size() : keep);
    if (piece.back() == '~') {
      lines.back() += piece.substr(0, piece.size() - 1);
      if (text.empty()) break;  // a closing "~" adds no empty line
      if (!endLine()) break;
    } else {
      lines.back() += piece;
    }
  }
  return lines;
}

int Inform(int& row, int& col, int& width, int& kind, int& mouse, int& sound, std::string& text) {
  // Layout clamps; the corrected values go back to the caller.
  row = MinInt(MaxInt(row, 1), 22);
  col = MaxInt(col, 1);
  width = MinInt(MaxInt(width, 20), 76);  // the box is width + 4 columns wide
  if (col + width > 79) col = 79 - width;
  const int kd = (kind >= 1 && kind <= 4) ? kind : 0;

  const Colours k = PickColours(kd);
  Mouse(2, mouse);
  ScreenBuffer saved{};
  ScrSave(saved, 0, 0);

  std::string title, message = text;
  if (const size_t at = text.find('\x04'); at != std::string::npos) {
    title = text.substr(0, at);
    message = text.substr(at + 1);
  }
  const std::vector<std::string> lines = WrapMessage(message, width);
  text = message;
  const int n = static_cast<int>(lines.size());
  const int shown = MinInt(n, kVisible);

  int bottom = MinInt(row + n + 1, row + 8) + (kd > 0 ? 2 : 0);
  if (bottom > 24) {
    row -= bottom - 24;
    bottom = 24;
  }
  const bool scrolls = n > kVisible;

  static const char* const kHints[] = {"", "o", "oC", "Fs", "yn"};
  static const char* const kTitles[] = {"Message", "Note", "Caution", "Warning", "Attention"};
  if (kd > 0) {
    std::string hints = std::string(kHints[kd]) + (scrolls ? "A" : "");
    ShowKeyBar(hints);
  }
  if (title.empty()) title = kTitles[kd];
  // A title longer than the top line would run over the frame.
  if (static_cast<int>(title.size()) > width - 1) title.resize(static_cast<size_t>(width - 1));

  const int left = MaxInt(col - 2, 1);
  col = left;
  const int right = left + width + 3;
  DrawWindow(title, 1, row, left, bottom, right, k.window, 2, -4, sound);
  SetColor(k.titleFg, k.titleBg);
  Locate(row, left + 3);
  PrintText(title);

  int top = 0;
  ShowMessageLines(row, left, top, lines, k);

  if (kd == 0) {
    Mouse(1, mouse);
    return 0;
  }

  std::string sep = "\xC3";
  sep += std::string(static_cast<size_t>(width + 2), '\xC4');
  sep += '\xB4';
  FastPrint(sep, row + shown + 1, left, k.window);

  const int B = row + shown + 2;
  const int K = RoundEven(width / 2.0 + left + 1);
  int leftFrom, leftTo, rightFrom = 0, rightTo = -1;
  if (kd == 1) {
    leftFrom = K - 4, leftTo = K + 3;
    FastPrint(" \xAE Ok \xAF ", B, leftFrom, k.buttons);
  } else {
    static const char* const kLeft[] = {"", "", " \xAE Ok \xAF ", "Continue", "\xAE Yes \xAF"};
    static const char* const kRight[] = {"", "", " Cancel ", "  Stop  ", "   No   "};
    leftFrom = K - 8, leftTo = K - 1;
    rightFrom = K + 2, rightTo = K + 9;
    FastPrint(kLeft[kd], B, leftFrom, k.buttons);
    FastPrint(kRight[kd], B, rightFrom, k.buttons);
  }
  Mouse(4, mouse, 0, 8 * K, 8 * (B - 1));
  Mouse(1, mouse);
  ForgetClicks(mouse);

  auto scrollUp = [&](bool byPage) {
    const int step = byPage ? MinInt(5, MaxInt(1, top)) : 1;
    if (!scrolls || top - step < 0) {
      Beep();
      return;
    }
    ScrollDown(row + 1, left + 2, row + kVisible, left + width + 2, step);
    top -= step;
    ShowMessageLines(row, left, top, lines, k);
  };
  auto scrollDown = [&](bool byPage) {
    const int step = byPage ? MinInt(5, MaxInt(1, n - kVisible - top)) : 1;
    if (!scrolls || kVisible + top + step > n) {
      Beep();
      return;
    }
    ScrollUp(row + 1, left + 2, row + kVisible, left + width + 2, step);
    top += step;
    ShowMessageLines(row, left, top, lines, k);
  };

  int result = 0;
  for (;;) {
    int t = 1;
    if (scrolls) {
      t = RoundEven(static_cast<double>(top) / (n - kVisible) * 4) + 1;
      Mouse(2, mouse);
      FastPrint("\x18", row + 1, right, k.track);
      FastPrint("\x19", row + kVisible, right, k.track);
      for (int r = row + 2; r <= row + 6; ++r) FastPrint("\xB0", r, right, k.track);
      FastPrint("\xB1", row + t + 1, right, k.thumb);
      Mouse(1, mouse);
    }

    PumpInput(0);  // take in what is already waiting, with the box as it stands
    const KeyOrClick in = WaitKeyOrClick(mouse);
    const Key& key = in.key;
    if (in.clicked) {
      const int mrow = in.y / 8 + 1, mcol = in.x / 8 + 1;
      if (mrow == B) {
        if (mcol >= leftFrom && mcol <= leftTo) {
          result = -1;
          break;
        }
        if (mcol >= rightFrom && mcol <= rightTo) {
          result = 0;
          break;
        }
        Beep();
      } else if (mcol == right && mrow >= row + 1 && mrow <= row + t) {
        scrollUp(mrow != row + 1);
      } else if (mcol == right && mrow >= row + t + 2 && mrow <= B - 2) {
        scrollDown(mrow != row + kVisible);
      } else {
        Beep();
      }
    }
    if (key.empty()) continue;

    if (key == "\x1b") {
      if (kd == 1) {
        Beep();
        continue;
      }
      result = 0;
      break;
    }
    if (key == "\r") {
      result = -1;
      break;
    }
    switch (ScanCode(key)) {
      case scan::Up:
        scrollUp(false);
        break;
      case scan::PgUp:
        scrollUp(true);
        break;
      case scan::Down:
        scrollDown(false);
        break;
      case scan::PgDn:
        scrollDown(true);
        break;
      default:
        Beep();
        break;
    }
  }

  Mouse(2, mouse);
  ScrRest(saved, 0, 0);
  Mouse(1, mouse);
  return result;
}

int InformBox(int row, int col, int width, int kind, int mouse, int sound, std::string text) {
  return Inform(row, col, width, kind, mouse, sound, text);
}

}  // namespace zob
