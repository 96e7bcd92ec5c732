// The cells to terminal output: compares the screen with what was last sent
// and writes only what changed, glyphs as UTF-8 and PC colours as SGR.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "console/cell.h"
#include "console/glyphs.h"
#include "console/viewport.h"

namespace zob {

struct RenderCaps {
  // 2^24: the PC's colours by red, green and blue; 256: the nearest of the
  // 256-colour palette; 16: the ANSI colours with bright ones; 8: bold for
  // bright; below 8: monochrome.
  int colours = 16;
  bool cursorShape = true;  // DECSCUSR (CSI n SP q) is understood
  int terminalCols = 80;    // 80: a full row wraps on to the next one
  Viewport view;            // where the screen stands on the terminal
  GlyphSet glyphs;          // UTF-8, or ASCII and the line-drawing set
};

class TermRenderer {
 public:
  explicit TermRenderer(RenderCaps caps = {});

  // Appends to `out` what brings the terminal from the last frame to this
  // one. The first frame, and the first after Invalidate, repaints all.
  void Render(const Screen& screen, const CursorState& cursor, std::string& out);
  // The terminal's content, attributes and cursor are unknown (resize,
  // resume): the next frame repaints everything.
  void Invalidate();
  void SetCaps(const RenderCaps& caps);
  const RenderCaps& Caps() const { return caps_; }

  // Rows first..last as coloured text for the normal screen: each row ends
  // with an attribute reset and CR LF. Without utf8, ASCII look-alikes.
  static std::string PlainRows(const Screen& screen, int first, int last, int colours, bool utf8 = true);

 private:
  enum class Palette { Ansi, Indexed256, Rgb };
  struct Pen {
    Palette palette = Palette::Ansi;
    int fg = -1, bg = -1;  // ANSI colours 0-7, or PC colours 0-15 for the others; -1 the terminal's default
    bool bright = false, bold = false, underline = false, blink = false, reverse = false;
    bool operator==(const Pen&) const = default;
  };
  static Pen PenFor(uint8_t attr, int colours);
  static std::string PaletteParam(Palette palette, int select, int pc);
  static void AppendPenChange(const Pen& from, bool known, const Pen& to, std::string& out);
  // The shortest way from the cursor to (row, col); with `forWrite` a
  // character is written there next.
  std::string MoveString(int row, int col, bool forWrite) const;
  void WriteCell(const Cell& cell, std::string& out);
  // Takes the cursor to (row, col) for the next cell: a move, or the
  // unchanged cells in between written again when that is shorter.
  void GoToCell(int row, int col, std::string& out);
  // Writes the cells that differ from what was sent (all of them after a
  // clear), hiding the cursor for a large change.
  void SendChangedCells(const Screen& screen, int changed, std::string& out);
  // Shows the cursor where the screen has it, or hides it.
  void PlaceCursor(const CursorState& cursor, std::string& out);
  // Switches the terminal's line-drawing set on or off when it must change.
  void UseLineSet(bool on, std::string& out);
  // The terminal position of a screen position.
  int TermRow(int row) const { return row - caps_.view.firstRow + 1 + caps_.view.top; }
  int TermCol(int col) const { return col + caps_.view.left; }
  // The terminal wraps a full screen row on to the next one by itself.
  bool RowsWrap() const { return caps_.terminalCols == kCols && caps_.view.left == 0; }

  RenderCaps caps_;
  std::array<Cell, kCells> sent_{};
  bool valid_ = false;
  // Where the terminal's cursor is (1-based); col 81 after a row's last
  // cell, when the next character may or may not wrap. row 0: unknown.
  int curRow_ = 0, curCol_ = 0;
  Pen pen_;
  bool penKnown_ = false;
  int cursorVisible_ = -1;  // -1 unknown
  int cursorShape_ = -1;
  int lineSet_ = -1;  // the line-drawing set is on (1), off (0), unknown (-1)
};

}  // namespace zob
