// The message box: a framed window with a title, a word-wrapped message with
// highlighted stretches, buttons by kind, scrolling, keys and mouse; the
// screen is given back as it was when the box closes.
#include "ui/inform.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/small_utils.h"
#include "console/console.h"
#include "ui/key_bar.h"
#include "ui/pointer_wait.h"

namespace zob {
namespace {

// LayOutBox, DrawScrollBar and Thumb hold literals worked out from this height: 8 is the frame row
// below seven lines, 6 the last track row, 4 the thumb's steps between its five places. Change
// them together.
constexpr int kVisible = 7;

// Halves go to the even neighbour under the default rounding mode: 2.5 gives 2, 3.5 gives 4.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// Indexes the hint, label and title tables in BoxView, so their entries must stay in the order of
// BoxKind.
size_t KindIndex(BoxKind kind) { return static_cast<size_t>(kind); }

bool HasButtons(BoxKind kind) { return kind != BoxKind::Message; }

// At least 20; at most 76, as the box is width + 4 columns wide.
int TextWidth(const BoxSpec& box) { return std::min(std::max(box.width, 20), 76); }

struct Colours {
  int window, text, highlight, track, thumb, buttons, titleFg, titleBg;
  int otherButton;  // the button that Enter does not take
};

Colours PickColours(Console& con, BoxKind kind) {
  const bool blink = kind == BoxKind::Warning || kind == BoxKind::Attention;
  const int titleFg = blink ? 31 : 15;
  if (con.IsColour())
    return {CalcAttr(14, 3), CalcAttr(14, 3), CalcAttr(15, 3), CalcAttr(14, 0),
            CalcAttr(15, 3), CalcAttr(0, 7),  titleFg,         3,
            CalcAttr(0, 7)};
  // In monochrome both buttons in reverse video would look alike: the one
  // Enter takes stays reversed, the other is drawn as the text around it.
  return {CalcAttr(7, 0),  CalcAttr(7, 0), CalcAttr(15, 0), CalcAttr(7, 0),
          CalcAttr(15, 0), CalcAttr(0, 7), titleFg,         0,
          CalcAttr(7, 0)};
}

// The columns a button answers to on the button row.
struct Span {
  // The default span is empty, from above to, so Holds refuses every column and a Note can never
  // be declined by a click.
  int from = 0, to = -1;
  bool Holds(int col) const { return col >= from && col <= to; }
};

struct Buttons {
  Span left, right;  // right is empty for a Note
};

Buttons PlaceButtons(const BoxLayout& l, BoxKind kind) {
  // Spans are eight columns wide. With centre 12 a Note's button takes 8 to 15; a pair takes 4 to
  // 11 and 14 to 21, with two columns between.
  if (kind == BoxKind::Note) return {{l.centre - 4, l.centre + 3}, {}};
  return {{l.centre - 8, l.centre - 1}, {l.centre + 2, l.centre + 9}};
}

class BoxView {
 public:
  BoxView(Console& con, const BoxSpec& box, const BoxLayout& layout, const std::vector<std::string>& lines)
      : box_(box), l_(layout), lines_(lines), colours_(PickColours(con, box.kind)), con_(con) {}

  // The key hints, the window and its title.
  void DrawFrame() const {
    static const char* const kHints[] = {"", "o", "oC", "Fs", "yn"};
    if (HasButtons(box_.kind)) {
      ShowKeyBar(con_, std::string(kHints[KindIndex(box_.kind)]) + (l_.scrolls ? "A" : ""));
    }
    WindowSpec w;
    w.title = Title();
    w.top = l_.top;
    w.left = l_.left;
    w.bottom = l_.bottom;
    w.right = l_.right;
    w.attr = colours_.window;
    w.sound = box_.sound;
    DrawWindow(con_, w);
    // Written again through the cursor console, for its colour (and it
    // leaves the console's colour and cursor there).
    con_.SetColor(colours_.titleFg, colours_.titleBg);
    con_.Locate(l_.top, l_.left + 3);
    con_.PrintText(w.title);
  }

  // The seven lines from `top` on, highlights painted over them.
  void ShowMessageLines(int top) const {
    for (int i = 0; i < kVisible; ++i) {
      const size_t idx = static_cast<size_t>(top + i);
      ShowLine(idx < lines_.size() ? lines_[idx] : std::string(), l_.top + i + 1);
    }
  }

  void DrawButtons(const Buttons& b) const {
    std::string sep = "\xC3";
    sep += std::string(static_cast<size_t>(l_.width + 2), '\xC4');
    sep += '\xB4';
    con_.FastPrint(sep, l_.top + l_.shownLines + 1, l_.left, colours_.window);
    static const char* const kLeft[] = {"", " \xAE Ok \xAF ", " \xAE Ok \xAF ", "Continue", "\xAE Yes \xAF"};
    static const char* const kRight[] = {"", "", " Cancel ", "  Stop  ", "   No   "};
    con_.FastPrint(kLeft[KindIndex(box_.kind)], l_.buttonRow, b.left.from, colours_.buttons);
    con_.FastPrint(kRight[KindIndex(box_.kind)], l_.buttonRow, b.right.from, colours_.otherButton);
  }

  void DrawScrollBar(int thumb) const {
    const int col = l_.right;
    con_.FastPrint("\x18", l_.top + 1, col, colours_.track);
    con_.FastPrint("\x19", l_.top + kVisible, col, colours_.track);
    for (int r = l_.top + 2; r <= l_.top + 6; ++r) con_.FastPrint("\xB0", r, col, colours_.track);
    con_.FastPrint("\xB1", l_.top + thumb + 1, col, colours_.thumb);
  }

 private:
  std::string Title() const {
    static const char* const kTitles[] = {"Message", "Note", "Caution", "Warning", "Attention"};
    std::string title = box_.title.empty() ? kTitles[KindIndex(box_.kind)] : box_.title;
    // A title longer than the top line would run over the frame.
    if (static_cast<int>(title.size()) > l_.width - 1) title.resize(static_cast<size_t>(l_.width - 1));
    return title;
  }

  void ShowLine(const std::string& line, int row) const {
    std::string plain;
    std::vector<int> marks;  // visible positions of the markers
    for (char c : line) {
      if (c == '|')
        marks.push_back(static_cast<int>(plain.size()));
      else
        plain += c;
    }
    const int col = l_.TextCol();
    con_.FastPrint(plain, row, col, colours_.text);
    auto paint = [&](int from, int to) {
      if (to > from)
        con_.FastPrint(
            std::string_view(plain).substr(static_cast<size_t>(from), static_cast<size_t>(to - from)), row,
            col + from, colours_.highlight);
    };
    size_t m = 0;
    for (; m + 1 < marks.size(); m += 2) paint(marks[m], marks[m + 1]);
    if (m == marks.size()) return;
    // A marker without a partner: to the end of the line, or, when it ends
    // the line, from its start.
    if (line.back() == '|')
      paint(0, marks[m]);
    else
      paint(marks[m], static_cast<int>(plain.size()));
  }

  const BoxSpec& box_;
  const BoxLayout& l_;
  const std::vector<std::string>& lines_;
  Colours colours_;
  Console& con_;
};

enum class BoxAction : uint8_t { None, Accept, Decline, LineUp, PageUp, LineDown, PageDown, Beep };

BoxAction ActionForKey(BoxKind kind, const Key& key) {
  // A click can come back without a key; that must not beep as an unknown key would.
  if (key.empty()) return BoxAction::None;
  // A Note has no button to decline with, so Esc is refused there.
  if (key == keys::Esc) return kind == BoxKind::Note ? BoxAction::Beep : BoxAction::Decline;
  if (key == keys::Enter) return BoxAction::Accept;
  if (key == keys::Up) return BoxAction::LineUp;
  if (key == keys::PgUp) return BoxAction::PageUp;
  if (key == keys::Down) return BoxAction::LineDown;
  if (key == keys::PgDn) return BoxAction::PageDown;
  return BoxAction::Beep;
}

// A click on the buttons or the scroll bar; `thumb` is the thumb's track row.
BoxAction ActionForClick(const BoxLayout& l, const Buttons& b, int thumb, CellPos at) {
  if (at.row == l.buttonRow) {
    if (b.left.Holds(at.col)) return BoxAction::Accept;
    if (b.right.Holds(at.col)) return BoxAction::Decline;
    return BoxAction::Beep;
  }
  // The thumb is drawn on row top + thumb + 1, and a click on it only beeps. With top 5 and thumb
  // 3 it is on row 9: row 6 is a line up, 7 and 8 a page up, 10 and 11 a page down, 12 a line
  // down.
  if (at.col == l.right && at.row >= l.top + 1 && at.row <= l.top + thumb)
    return at.row == l.top + 1 ? BoxAction::LineUp : BoxAction::PageUp;
  if (at.col == l.right && at.row >= l.top + thumb + 2 && at.row <= l.buttonRow - 2)
    return at.row == l.top + kVisible ? BoxAction::LineDown : BoxAction::PageDown;
  return BoxAction::Beep;
}

// The first line shown, moved by the scrolling actions.
class BoxScroller {
 public:
  BoxScroller(Console& con, const BoxLayout& layout, const BoxView& view)
      : l_(layout), view_(view), con_(con) {}
  int top() const { return top_; }
  int Thumb() const { return RoundEven(static_cast<double>(top_) / (l_.lineCount - kVisible) * 4) + 1; }

  void Up(bool byPage) {
    const int step = byPage ? std::min(5, std::max(1, top_)) : 1;
    if (!l_.scrolls || top_ - step < 0) return con_.Beep();
    con_.ScrollDown(l_.top + 1, l_.TextCol(), l_.top + kVisible, l_.left + l_.width + 2, step);
    top_ -= step;
    view_.ShowMessageLines(top_);
  }
  void Down(bool byPage) {
    const int step = byPage ? std::min(5, std::max(1, l_.lineCount - kVisible - top_)) : 1;
    if (!l_.scrolls || kVisible + top_ + step > l_.lineCount) return con_.Beep();
    con_.ScrollUp(l_.top + 1, l_.TextCol(), l_.top + kVisible, l_.left + l_.width + 2, step);
    top_ += step;
    view_.ShowMessageLines(top_);
  }

 private:
  const BoxLayout& l_;
  const BoxView& view_;
  int top_ = 0;
  Console& con_;
};

// Runs one action; an answer when it closes the box.
std::optional<BoxAnswer> Perform(Console& con, BoxAction action, BoxScroller& scroller) {
  switch (action) {
    case BoxAction::Accept: return BoxAnswer::Accept;
    case BoxAction::Decline: return BoxAnswer::Decline;
    case BoxAction::LineUp: scroller.Up(false); break;
    case BoxAction::PageUp: scroller.Up(true); break;
    case BoxAction::LineDown: scroller.Down(false); break;
    case BoxAction::PageDown: scroller.Down(true); break;
    case BoxAction::Beep: con.Beep(); break;
    case BoxAction::None: break;
  }
  return std::nullopt;
}

BoxAnswer WaitForAnswer(Console& con, const BoxSpec& box, const BoxLayout& layout, const BoxView& view,
                        const Buttons& buttons) {
  const Mouse mouse(con, box.mouse);
  BoxScroller scroller(con, layout, view);
  for (;;) {
    if (layout.scrolls) {
      mouse.Hide();
      view.DrawScrollBar(scroller.Thumb());
      mouse.Show();
    }
    con.PumpInput(0);  // take in what is already waiting, with the box as it stands
    const KeyOrClick in = WaitKeyOrClick(con, mouse);
    if (in.click) {
      const int thumb = layout.scrolls ? scroller.Thumb() : 1;
      if (auto answer = Perform(con, ActionForClick(layout, buttons, thumb, *in.click), scroller))
        return *answer;
    }
    if (auto answer = Perform(con, ActionForKey(box.kind, in.key), scroller)) return *answer;
  }
}

}  // namespace

BoxLayout LayOutBox(const BoxSpec& box, int lineCount) {
  BoxLayout l;
  l.top = std::min(std::max(box.row, 1), 22);
  int col = std::max(box.col, 1);
  l.width = TextWidth(box);
  // Keeps the right frame within column 80. Width 20 at column 70 moves to 59, so the frame runs
  // from 57 to 80; the widest text, 76, starts at 3.
  if (col + l.width > 79) col = 79 - l.width;
  l.lineCount = lineCount;
  l.shownLines = std::min(lineCount, kVisible);
  l.scrolls = lineCount > kVisible;
  l.bottom = std::min(l.top + lineCount + 1, l.top + 8) + (HasButtons(box.kind) ? 2 : 0);
  // Moves the box up whole, keeping its height. A scrolling Note at row 20 would end on row 30, so
  // top becomes 14. The button row is derived from top and has to be set after this.
  if (l.bottom > 24) {
    l.top -= l.bottom - 24;
    l.bottom = 24;
  }
  l.left = std::max(col - 2, 1);
  l.right = l.left + l.width + 3;
  if (HasButtons(box.kind)) {
    l.buttonRow = l.top + l.shownLines + 2;
    l.centre = RoundEven(l.width / 2.0 + l.left + 1);
  }
  return l;
}

BoxAnswer Inform(Console& con, const BoxSpec& box) {
  const Mouse mouse(con, box.mouse);
  mouse.Hide();
  const ScreenBuffer saved = con.ScrSave();
  const WrappedMessage wrapped = WrapMessage(box.message, TextWidth(box));
  const BoxLayout layout = LayOutBox(box, static_cast<int>(wrapped.lines.size()));
  const BoxView view(con, box, layout, wrapped.lines);
  view.DrawFrame();
  view.ShowMessageLines(0);
  if (!HasButtons(box.kind)) {
    mouse.Show();
    return BoxAnswer::Decline;
  }
  const Buttons buttons = PlaceButtons(layout, box.kind);
  view.DrawButtons(buttons);
  mouse.MoveTo(CellPos{layout.buttonRow, layout.centre + 1});
  mouse.Show();
  mouse.ForgetClicks();

  const BoxAnswer answer = WaitForAnswer(con, box, layout, view, buttons);
  mouse.Hide();
  con.ScrRest(saved);
  mouse.Show();
  return answer;
}

}  // namespace zob
