// The scrolling list menu: a framed list that shows a fixed number of rows
// and scrolls through the rest, with a scroll bar when there is a mouse and
// small more-entries arrows when there is not.
#include <algorithm>

#include "console/clock.h"
#include "console/console.h"
#include "ui/menu_common.h"
#include "ui/menus.h"
#include "ui/save_stack.h"

namespace zob {
namespace {

constexpr double kRepeatDelay = 0.5;  // seconds an arrow is held before it repeats

// Where the parts of the list lie.
struct ListLayout {
  ListLayout(const MenuSpec& menu, int itemCount)
      : top(menu.row),
        left(menu.col),
        width(menu.width),
        rows(std::clamp(menu.visible, 1, itemCount)),
        count(itemCount),
        // The bar needs both arrows and at least one track row; a list too
        // short for it shows the more-entries marks instead.
        bar(menu.mouse && count > rows && rows >= 3) {}
  int top, left, width, rows, count;
  bool bar;

  int Bottom() const { return top + rows + 3; }
  int Right() const { return left + width - 1; }
  int FirstRow() const { return top + 3; }
  int LastRow() const { return top + rows + 2; }
  int MarkCol() const { return menu::RoundHalfEven(2LL * left + width - 3, 2); }
  bool OverItems(CellPos at) const {
    return at.row >= FirstRow() && at.row <= LastRow() && at.col >= left + 1 && at.col <= Right() - 1;
  }
  bool OnBar(CellPos at) const {
    return bar && at.col == Right() && at.row >= FirstRow() && at.row <= LastRow();
  }
  bool OnTrack(int row) const { return row >= top + 4 && row <= top + rows + 1; }
  int ThumbRow(int highlighted) const {
    return menu::RoundHalfEven(
        static_cast<long long>(top + 4) * count + static_cast<long long>(highlighted) * (rows - 3), count);
  }
  // The item a click on the track jumps to.
  int TrackTarget(int row) const {
    return std::min(menu::RoundHalfEven(static_cast<long long>(row - top - 4) * count + (rows - 3), rows - 3),
                    count);
  }
};

// The highlighted item and the items shown, first to last.
struct ListState {
  int highlighted = 1, first = 1, last = 1;

  void KeepInside(const ListLayout& l) {
    if (last > l.count) {
      last = l.count;
      first = l.count - l.rows + 1;
    }
    if (first < 1) {
      first = 1;
      last = l.rows;
    }
  }
};

// Moves the highlight for a key of the list; false for a key it refuses.
bool ApplyKey(ListState& s, const ListLayout& l, const Key& key) {
  if (key == keys::Down) {
    if (s.highlighted < l.count) ++s.highlighted;
    if (s.highlighted > s.last) ++s.first, ++s.last;
  } else if (key == keys::Up) {
    if (s.highlighted > 1) --s.highlighted;
    if (s.highlighted < s.first) --s.first, --s.last;
  } else if (key == keys::PgDn) {
    s.highlighted = std::min(s.highlighted + l.rows, l.count);
    s.first += l.rows;
    s.last += l.rows;
    if (s.last > l.count) s.last = l.count, s.first = l.count - l.rows + 1;
  } else if (key == keys::PgUp) {
    s.highlighted = std::max(s.highlighted - l.rows, 1);
    s.first -= l.rows;
    s.last -= l.rows;
    if (s.first < 1) s.first = 1, s.last = l.rows;
  } else if (key == keys::Home) {
    s = ListState{1, 1, l.rows};
  } else if (key == keys::End) {
    s = ListState{l.count, l.count - l.rows + 1, l.count};
  } else {
    return false;
  }
  return true;
}

class ListView {
 public:
  ListView(Console& con, const MenuSpec& menu, const ListLayout& layout, const Mouse& mouse)
      : menu_(menu), layout_(layout), mouse_(mouse), thumbRow_(layout.top + 4), con_(con) {}

  void Open(SaveStack& stack) const {
    SaveAndDrawWindow(con_, menu::MenuWindow(menu_, layout_.Bottom(), Frame::DoubleTopSingleSide), stack);
    if (layout_.bar) DrawBar();
    menu::DrawHeading(con_, menu_);
  }

  void Draw(ListState& s) {
    mouse_.Hide();
    s.KeepInside(layout_);
    for (int i = s.first; i <= s.last; ++i)
      if (i != s.highlighted) DrawItem(i, layout_.FirstRow() + i - s.first, menu_.itemAttr);
    const int fromBottom = std::clamp(s.last - s.highlighted, 0, layout_.rows - 1);
    DrawItem(s.highlighted, layout_.Bottom() - 1 - fromBottom, menu_.highlightAttr);
    if (layout_.bar) MoveThumb(layout_.ThumbRow(s.highlighted));
    mouse_.Show();
    if (!layout_.bar) DrawMarks(s);
  }

 private:
  void DrawItem(int item, int row, int attr) const {
    con_.FastPrint(menu::Padded(menu_.items[static_cast<size_t>(item - 1)], menu_.width), row,
                   layout_.left + 1, attr);
  }
  void Put(int row, char ch) const {
    con_.FastPrint(std::string(1, ch), row, layout_.Right(), menu_.itemAttr);
  }
  void DrawBar() const {
    Put(layout_.FirstRow(), '\x18');
    Put(layout_.LastRow(), '\x19');
    for (int r = layout_.top + 4; r <= layout_.top + layout_.rows + 1; ++r)
      Put(r, r == thumbRow_ ? '\xB2' : '\xB0');
  }
  void MoveThumb(int row) {
    if (row == thumbRow_) return;
    Put(thumbRow_, '\xB0');
    Put(row, '\xB2');
    thumbRow_ = row;
  }
  void DrawMarks(const ListState& s) const {
    const std::string line(3, static_cast<char>(205));
    const int col = layout_.MarkCol() - 1;
    con_.FastPrint(s.first > 1 ? std::string(" \x1e ") : line, layout_.top + 2, col, menu_.itemAttr);
    con_.FastPrint(layout_.count > s.last ? std::string(" \x1f ") : line, layout_.Bottom(), col,
                   menu_.itemAttr);
  }

  const MenuSpec& menu_;
  const ListLayout& layout_;
  const Mouse& mouse_;
  int thumbRow_;
  Console& con_;
};

// The mouse's part of one pass of the wait: it may stand for a key (Esc,
// Enter, an arrow), move the highlight, or be refused.
class ListMouse {
 public:
  ListMouse(Console& con, const MenuSpec& menu, const ListLayout& layout, const Mouse& mouse)
      : menu_(menu), layout_(layout), mouse_(mouse), con_(con) {}

  // Returns the key the mouse stands for (empty: none); `redraw` is set when
  // the highlight or the first item shown changed.
  Key Look(ListState& s, bool& redraw) {
    if (mouse_.Releases(MouseButton::Right).times > 0) return keys::Esc;
    const ButtonHistory release = mouse_.Releases(MouseButton::Left);
    if (release.times == 1 && layout_.OverItems(release.last)) {
      // The release chooses the item it happened on.
      redraw = HighlightRow(s, release.last.row);
      return keys::Enter;
    }
    const MouseState state = mouse_.State();
    if (layout_.OnBar(state.at)) return OnBar(s, state.at.row, redraw);
    holding_ = false;
    if (layout_.OverItems(state.at)) {
      if (state.left) redraw = HighlightRow(s, state.at.row);
    } else if (release.times > 0 && state.at.col != layout_.Right()) {
      Refuse();
    }
    return {};
  }

  void Refuse() const {
    menu::Refuse(con_, menu_);
    mouse_.Presses(MouseButton::Left);
  }

 private:
  bool HighlightRow(ListState& s, int row) const {
    const int item = s.first + row - layout_.FirstRow();
    if (item == s.highlighted || item < 1 || item > layout_.count) return false;
    s.highlighted = item;
    return true;
  }

  Key OnBar(ListState& s, int row, bool& redraw) {
    const ButtonHistory press = mouse_.Presses(MouseButton::Left);
    if (press.now.left) {
      if (!holding_) holdStart_ = con_.clock().MonotonicSeconds();
      holding_ = true;
    } else {
      holding_ = false;
    }
    const bool newPress = press.times > 0;
    if (layout_.OnTrack(row)) {
      if (newPress && layout_.rows >= 4) {
        const int target = layout_.TrackTarget(row);
        if (target != s.highlighted) {
          s.highlighted = s.first = target;
          s.last = s.first + layout_.rows - 1;
          redraw = true;
        }
      }
      return {};
    }
    if (!newPress && !(holding_ && con_.clock().MonotonicSeconds() - holdStart_ > kRepeatDelay)) return {};
    if (row == layout_.LastRow() && s.highlighted != layout_.count) return keys::Down;
    if (row == layout_.FirstRow() && s.highlighted != 1) return keys::Up;
    return {};
  }

  const MenuSpec& menu_;
  const ListLayout& layout_;
  const Mouse& mouse_;
  bool holding_ = false;
  double holdStart_ = 0;
  Console& con_;
};

}  // namespace

std::optional<int> ScrollMenu(Console& con, const MenuSpec& menu) {
  const int count = static_cast<int>(menu.items.size());
  if (count < 1) return std::nullopt;
  const Mouse mouse(con, menu.mouse);
  // Clicks from before the menu opened are not answers.
  mouse.Releases(MouseButton::Right);
  mouse.Releases(MouseButton::Left);
  mouse.Presses(MouseButton::Left);

  const ListLayout layout(menu, count);
  ListView view(con, menu, layout, mouse);
  ListMouse pointer(con, menu, layout, mouse);
  mouse.Hide();
  SaveStack stack{};
  view.Open(stack);
  // The list opens on the item asked for, shown at the top when it can be.
  const int opened = std::clamp(menu.current, 1, layout.count);
  const int first = std::min(opened, layout.count - layout.rows + 1);
  ListState state{opened, first, first + layout.rows - 1};
  view.Draw(state);

  std::optional<int> chosen;
  for (;;) {
    Key key = con.ReadKey();
    if (mouse.present()) {
      bool redraw = false;
      const Key fromMouse = pointer.Look(state, redraw);
      if (redraw) view.Draw(state);
      if (!fromMouse.empty()) key = fromMouse;
    }
    if (key.empty()) continue;
    if (key == keys::Enter) {
      view.Draw(state);
      chosen = state.highlighted;
      break;
    }
    if (key == keys::Esc) break;
    if (key.IsExtended() && ApplyKey(state, layout, key))
      view.Draw(state);
    else
      pointer.Refuse();
  }

  mouse.Hide();
  RestoreArea(con, stack);
  mouse.Show();
  return chosen;
}

}  // namespace zob
