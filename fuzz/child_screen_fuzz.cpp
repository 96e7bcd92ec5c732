// The child's terminal: any output of a tape program, in any split, leaves
// a screen that can be read and copied, the cursor on it, and the emulator
// free to end.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "child_term/child_screen.h"
#include "console/cell.h"
#include "console/key.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t step = 1 + data[0] % 61;  // the size of each read from the child
  const std::string_view output(reinterpret_cast<const char*>(data + 1), size - 1);
  zob::Screen start;
  for (auto& c : start.cells) c = zob::Cell{'.', 0x1E};
  zob::Screen shown = start;
  {
    zob::ChildScreen screen(start, 1 + data[0] % zob::kRows, 1 + data[0] % zob::kCols);
    size_t replies = 0;
    screen.SetSink([&replies](std::string_view s) { replies += s.size(); });
    for (size_t i = 0; i < output.size(); i += step) {
      screen.Feed(output.substr(i, step));
      if (screen.Dirty()) screen.CopyTo(shown);
      const int row = screen.CursorRow(), col = screen.CursorCol();
      if (row < 1 || row > zob::kRows || col < 1 || col > zob::kCols) std::abort();
    }
    // what a user may type meanwhile
    zob::KeyInput key;
    key.codepoint = 'y';
    screen.Key(key);
    screen.CopyTo(shown);
  }
  return 0;
}
