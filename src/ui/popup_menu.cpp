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
      : top(menu.row), left(menu.col), width(menu.width),
        count(static_cast<int>(menu.items.size())) {}
  int top, left, width, count;

  int Bottom() const { return top + count + 3; }
  int ItemRow(int item) const { return top + item + 2; }
  // The item under the pointer, when it is over an item row.
  std::optional<int> ItemAt(CellPos at) const {
    if (at.row < top + 3 || at.row > top + count + 2) return std::nullopt;
    if (at.col < left + 1 || at.col > left + width) return std::nullopt;
    return at.row - top - 2;
  }
};

class PopupView {
 public:
  PopupView(const MenuSpec& menu, const PopupLayout& layout) : menu_(menu), layout_(layout) {}

  void Open(SaveStack& stack) const {
    SaveAndDrawWindow(menu::MenuWindow(menu_, layout_.Bottom(), Frame::Single), stack);
    menu::DrawHeading(menu_);
    for (int i = 1; i <= layout_.count; ++i) DrawItem(i, menu_.itemAttr);
  }
  void Highlight(int item) const { DrawItem(item, menu_.highlightAttr); }
  void Unhighlight(int item) const { DrawItem(item, menu_.itemAttr); }

 private:
  void DrawItem(int item, int attr) const {
    FastPrint(menu::Padded(menu_.items[static_cast<size_t>(item - 1)], menu_.width),
              layout_.ItemRow(item), layout_.left + 1, attr);
  }
  const MenuSpec& menu_;
  const PopupLayout& layout_;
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

}  // namespace

std::optional<int> PopupMenu(const MenuSpec& menu) {
  const PopupLayout layout(menu);
  if (layout.count < 1) return std::nullopt;
  const Mouse mouse(menu.mouse);
  // Clicks from before the menu opened are not answers.
  mouse.Releases(MouseButton::Left);
  mouse.Releases(MouseButton::Right);

  const PopupView view(menu, layout);
  mouse.Hide();
  SaveStack stack{};
  view.Open(stack);
  int highlighted = std::clamp(menu.current, 1, layout.count);
  view.Highlight(highlighted);
  mouse.Show();

  auto moveTo = [&](int item) {
    if (item == highlighted) return;
    view.Unhighlight(highlighted);
    highlighted = item;
    view.Highlight(highlighted);
  };

  std::optional<int> chosen;
  for (;;) {
    Key key = ReadKey();
    if (mouse.present()) {
      const MouseStep step = LookAtMouse(mouse, layout);
      if (step.highlight) moveTo(*step.highlight);
      if (step.dragging) continue;
      if (step.refuse) menu::Refuse(menu);
      if (!step.key.empty()) key = step.key;
    }
    if (key.empty()) continue;
    if (key == keys::Enter) {
      chosen = highlighted;
      break;
    }
    if (key == keys::Esc) break;
    if (key == keys::Down) {
      moveTo(highlighted >= layout.count ? 1 : highlighted + 1);
    } else if (key == keys::Up) {
      moveTo(highlighted <= 1 ? layout.count : highlighted - 1);
    } else {
      menu::Refuse(menu);
    }
  }

  mouse.Hide();
  RestoreArea(stack);
  mouse.Show();
  return chosen;
}

}  // namespace zob
