// The one word wrap: a message into lines of a given width, as the message
// box shows it. "~" ends a line and "|" opens or closes a highlighted
// stretch; neither takes room. Runs of blanks shrink to one, a line keeps the
// blank after its last word, and a word longer than the width is broken at
// the width, its first part on a line of its own.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zob {

// The lines, highlight markers kept (a highlight that runs over a line break
// is closed at the end of the line and opened again on the next), and what
// did not fit in 100 lines.
struct WrappedMessage {
  std::vector<std::string> lines;
  std::string rest;
};
WrappedMessage WrapMessage(std::string_view message, int width);

}  // namespace zob
