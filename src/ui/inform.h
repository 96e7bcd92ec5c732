// The message box: a framed window with a title, a word-wrapped message with
// highlights, one or two buttons by kind, scrolling, keys and mouse.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/word_wrap.h"
#include "console/window.h"
#include "console/console.h"

namespace zob {

// Message: no buttons, the box stays on the screen as a notice. Note: Ok.
// Caution: Ok, Cancel. Warning: Continue, Stop. Attention: Yes, No.
enum class BoxKind : uint8_t { Message, Note, Caution, Warning, Attention };

// Accept: the left button or Enter. Decline: the right button, Esc, and
// every Message box.
enum class BoxAnswer : uint8_t { Accept, Decline };

struct BoxSpec {
  int row = 1;     // top frame row
  int col = 3;     // column of the message text's first character
  int width = 20;  // of the message text
  BoxKind kind = BoxKind::Note;
  bool mouse = false;  // a mouse answered the reset
  WindowSound sound = WindowSound::Click;
  std::string title{};  // empty: the kind's own title
  // "~" ends a line, "|" opens or closes a highlighted stretch.
  std::string message{};
};

// Where the box lies once its position and width are corrected to fit.
struct BoxLayout {
  int top = 1, left = 1, bottom = 1, right = 1;
  int width = 20;      // of the text
  int lineCount = 1;   // lines of the message
  int shownLines = 1;  // at most 7
  bool scrolls = false;
  int buttonRow = 0;  // the row of the buttons; 0 for a Message box
  int centre = 0;     // the column the buttons are placed around
  int TextCol() const { return left + 2; }
};
BoxLayout LayOutBox(const BoxSpec& box, int lineCount);

BoxAnswer Inform(Console& con, const BoxSpec& box);

}  // namespace zob
