// The screen of a child program: an 80 x 25 terminal emulation that starts
// as a copy of the program's own cells and cursor, takes the child's output,
// encodes the user's keys and mouse for it, and gives its cells back in code
// page 437 with PC attributes.
#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "child_term/output_filter.h"
#include "console/backend.h"
#include "console/cell.h"

typedef struct VTerm VTerm;
typedef struct VTermScreen VTermScreen;
typedef struct VTermState VTermState;

namespace zob {

class ChildScreen {
 public:
  // Bytes the emulator sends to the child: its replies to queries (device
  // attributes, cursor reports) and the encoded keys and mouse reports.
  using Sink = std::function<void(std::string_view)>;

  // row and col: the cursor, 1-based.
  ChildScreen(const Screen& start, int row, int col);
  ~ChildScreen();
  ChildScreen(const ChildScreen&) = delete;
  ChildScreen& operator=(const ChildScreen&) = delete;

  void SetSink(Sink sink) { sink_ = std::move(sink); }

  // The child's output. Damage is merged and taken once per call. While
  // the child has sent nothing but printable ASCII, CR and LF, lines that
  // the rest of the same call scrolls off the screen are not drawn at all
  // (the cells and cursor after the call are the same); off turns that off.
  // What the emulator cannot take safely never reaches it (OutputFilter),
  // and the rest goes in slices of at most kSlice bytes.
  void Feed(std::string_view bytes);
  static constexpr size_t kSlice = 16 * 1024;
  // Slices the emulator has finished (read from any thread).
  unsigned long SlicesFed() const { return slices_.load(std::memory_order_relaxed); }
  void SetSkipScrolledLines(bool on) { skipLines_ = on; }

  // Cells changed since the last copy are written into screen.
  bool Dirty() const { return dirtyBottom_ > dirtyTop_; }
  void CopyTo(Screen& screen);

  // Cursor, 1-based, where the child has put it.
  int CursorRow() const;
  int CursorCol() const;
  bool CursorVisible() const { return cursorVisible_; }
  bool AltScreen() const { return altScreen_; }
  // The child has turned mouse reporting on.
  bool MouseWanted() const { return mouseMode_ != 0; }
  // Bells rung by the child since the last call.
  int TakeBells();

  void Key(const KeyInput& key);
  // Ignored unless the child asked for mouse reports.
  void Mouse(const MouseInput& mouse);

  // The PC attribute and code page 437 character of one emulated cell
  // (0-based), as CopyTo converts it.
  Cell CellAt(int row0, int col0) const;

 private:
  void Send(std::string_view bytes);
  size_t PlainCut(std::string_view bytes, int& col);

  // The cursor as plain text moves it (0-based), while the child's output
  // has been plain text only.
  struct Shadow {
    int row = 0, col = 0;
    bool phantom = false;  // at the right margin, the next character wraps
  } shadow_;
  bool plainSoFar_ = true;
  OutputFilter filter_;
  std::atomic<unsigned long> slices_{0};
  std::string filtered_;
  bool skipLines_ = true;

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  Sink sink_;
  int dirtyTop_ = 0, dirtyBottom_ = 0, dirtyLeft_ = 0, dirtyRight_ = 0;  // rows/cols, end exclusive
  int mouseMode_ = 0;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  int bells_ = 0;
  friend struct ChildScreenCallbacks;
};

// The opening stream that paints cells and cursor into a fresh emulator:
// every cell with its glyph and colours, then the cursor, then the default
// pen.
std::string PaintStream(const Screen& screen, int row, int col);

// The nearest PC colour (0 to 15, or 0 to 7 when brightOk is false) to an
// RGB colour.
int NearestPcColour(int r, int g, int b, bool brightOk);

}  // namespace zob
