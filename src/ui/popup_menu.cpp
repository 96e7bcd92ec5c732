// The pop-up menu: a short list of choices in a window that opens over the
// screen, chosen with the arrow keys or the mouse, and taken away again.
#include <algorithm>

#include "console/console.h"
#include "ui/menu_common.h"
#include "ui/menus.h"
#include "ui/save_stack.h"

namespace zob {
namespace {

// Where the parts of the menu lie.
struct PopupLayout {
  explicit PopupLayout(const MenuSpec& menu)
      : top(menu.row), left(menu.col), width(menu.width), count(static_cast<int>(menu.items.size())) {}
  int top, left, width, count;

  int Bottom() const { return top + count + 3; }
  int ItemRow(int item) const { return top + item + 2; }
  // The item under the pointer, when it is over an item's cells (not the
  // frame, not the shadow).
  std::optional<int> ItemAt(CellPos at) const {
    if (at.row < top + 3 || at.row > top + count + 2) return std::nullopt;
    if (at.col < left + 1 || at.col > left + width - 2) return std::nullopt;
    return at.row - top - 2;
  }
};

// The window and its items, one of them highlighted.
class PopupView {
 public:
  PopupView(Console& con, const MenuSpec& menu, const PopupLayout& layout)
      : menu_(menu), layout_(layout), highlighted_(std::clamp(menu.current, 1, layout.count)), con_(con) {}

  void Open(SaveStack& stack) const {
    SaveAndDrawWindow(con_, menu::MenuWindow(menu_, layout_.Bottom(), Frame::Single), stack);
    menu::DrawHeading(con_, menu_);
    for (int i = 1; i <= layout_.count; ++i) DrawItem(i, menu_.itemAttr);
    DrawItem(highlighted_, menu_.highlightAttr);
  }
  int highlighted() const { return highlighted_; }
  void MoveTo(int item) {
    if (item == highlighted_) return;
    DrawItem(highlighted_, menu_.itemAttr);
    highlighted_ = item;
    DrawItem(highlighted_, menu_.highlightAttr);
  }

 private:
  void DrawItem(int item, int attr) const {
    con_.FastPrint(menu::Padded(menu_.items[static_cast<size_t>(item - 1)], menu_.width),
                   layout_.ItemRow(item), layout_.left + 1, attr);
  }
  const MenuSpec& menu_;
  const PopupLayout& layout_;
  int highlighted_;
  Console& con_;
};

// What the mouse asks for on one look: the key it stands for (Enter, Esc or
// none), the item it moved the highlight to, whether it was a refusal, and
// whether the look is over (a held left button drags the highlight).
struct MouseStep {
  Key key;
  std::optional<int> highlight;
  bool refuse = false;
  bool dragging = false;
};

MouseStep LookAtMouse(const Mouse& mouse, const PopupLayout& layout) {
  MouseStep step;
  const MouseState state = mouse.State();
  if (state.OnlyRightDown()) {
    step.key = keys::Esc;
    return step;
  }
  if (const std::optional<int> item = layout.ItemAt(state.at)) {
    step.highlight = item;
    if (state.left) {
      step.dragging = true;
      return step;
    }
    // The release chooses the item it happened on, even when the press and
    // the release reached us together.
    if (mouse.Releases(MouseButton::Left).times > 0)
      step.key = keys::Enter;
    else
      step.highlight.reset();
    if (mouse.Releases(MouseButton::Right).times > 0) step.key = keys::Esc;
    return step;
  }
  if (mouse.Releases(MouseButton::Left).times > 0) step.refuse = true;
  // A right click so quick that the button was never seen held.
  if (mouse.Releases(MouseButton::Right).times > 0) step.key = keys::Esc;
  return step;
}

// Waits for the key the menu answers: typed, or made by the mouse (Enter
// for a release on an item, Esc for the right button). A held left button
// drags the highlight meanwhile; a click off the items is refused.
Key WaitForMenuKey(Console& con, const MenuSpec& menu, const PopupLayout& layout, const Mouse& mouse,
                   PopupView& view) {
  for (;;) {
    const Key typed = con.ReadKey();
    MouseStep step;
    if (mouse.present()) step = LookAtMouse(mouse, layout);
    if (step.highlight) view.MoveTo(*step.highlight);
    if (step.dragging) continue;
    if (step.refuse) menu::Refuse(con, menu);
    const Key key = step.key.empty() ? typed : step.key;
    if (!key.empty()) return key;
  }
}

// Up and Down move the highlight round the list; no other key moves it.
std::optional<int> MoveForKey(const Key& key, int highlighted, int count) {
  if (key == keys::Down) return highlighted >= count ? 1 : highlighted + 1;
  if (key == keys::Up) return highlighted <= 1 ? count : highlighted - 1;
  return std::nullopt;
}

}  // namespace

std::optional<int> PopupMenu(Console& con, const MenuSpec& menu) {
  const PopupLayout layout(menu);
  if (layout.count < 1) return std::nullopt;
  const Mouse mouse(con, menu.mouse);
  // Clicks from before the menu opened are not answers.
  mouse.Releases(MouseButton::Left);
  mouse.Releases(MouseButton::Right);

  PopupView view(con, menu, layout);
  mouse.Hide();
  SaveStack stack{};
  view.Open(stack);
  mouse.Show();

  std::optional<int> chosen;
  for (;;) {
    const Key key = WaitForMenuKey(con, menu, layout, mouse, view);
    if (key == keys::Enter) {
      chosen = view.highlighted();
      break;
    }
    if (key == keys::Esc) break;
    if (const std::optional<int> next = MoveForKey(key, view.highlighted(), layout.count))
      view.MoveTo(*next);
    else
      menu::Refuse(con, menu);
  }

  mouse.Hide();
  RestoreArea(con, stack);
  mouse.Show();
  return chosen;
}

}  // namespace zob
