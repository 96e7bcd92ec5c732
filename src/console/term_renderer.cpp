#include "console/term_renderer.h"

#include <algorithm>

#include "console/colour_choice.h"
#include "console/cp437.h"

namespace zob {
namespace {

// Unchanged cells between two changed ones are written again when that is
// no longer than the cursor move over them.
constexpr int kMaxGap = 8;

void AppendNumber(int n, std::string& out) { out += std::to_string(n); }

void AppendParam(std::string& params, const char* p) {
  if (!params.empty()) params += ';';
  params += p;
}

void AppendParam(std::string& params, int n) {
  if (!params.empty()) params += ';';
  params += std::to_string(n);
}

}  // namespace

// "38;5;N" or "38;2;R;G;B" (48 for the background) for PC colour pc.
std::string TermRenderer::PaletteParam(Palette palette, int select, int pc) {
  std::string s = std::to_string(select);
  if (palette == Palette::Indexed256) return s + ";5;" + std::to_string(kPc256[static_cast<size_t>(pc)]);
  const Rgb c = kPcPalette[static_cast<size_t>(pc)];
  return s + ";2;" + std::to_string(c.r) + ";" + std::to_string(c.g) + ";" + std::to_string(c.b);
}

TermRenderer::TermRenderer(RenderCaps caps) : caps_(caps) {}

void TermRenderer::Invalidate() {
  valid_ = false;
  curRow_ = curCol_ = 0;
  penKnown_ = false;
  cursorVisible_ = -1;
  cursorShape_ = -1;
  lineSet_ = -1;
}

void TermRenderer::SetCaps(const RenderCaps& caps) {
  caps_ = caps;
  Invalidate();
}

TermRenderer::Pen TermRenderer::PenFor(uint8_t attr, int colours) {
  Pen p;
  const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  p.blink = (attr & 0x80) != 0;
  if (colours >= 256) {
    p.palette = colours > 256 ? Palette::Rgb : Palette::Indexed256;
    p.fg = fg;
    p.bg = bg;
    return p;
  }
  if (colours >= 8) {
    p.fg = SwapRedBlue(fg & 7);
    p.bg = SwapRedBlue(bg);
    if (colours >= 16)
      p.bright = fg >= 8;
    else
      p.bold = fg >= 8;
    return p;
  }
  // Monochrome, as a monochrome adapter shows the attributes: intensity as
  // bold, a light grey background as reverse video (every other background
  // is black there, so the desktop, the bars and the unselected buttons stay
  // apart from the reversed title, hints and selection), and blue on black
  // as underline. Dark grey (the shadows) is darker than light grey, not
  // brighter.
  p.bold = fg >= 9;
  p.reverse = bg == 7;
  p.underline = (attr & 0x77) == 0x01;
  return p;
}

void TermRenderer::AppendPenChange(const Pen& from, bool known, const Pen& to, std::string& out) {
  if (known && from == to) return;
  auto fgParam = [](const Pen& p) {
    if (p.fg < 0) return std::string("39");
    if (p.palette != Palette::Ansi) return PaletteParam(p.palette, 38, p.fg);
    return std::to_string((p.bright ? 90 : 30) + p.fg);
  };
  auto bgParam = [](const Pen& p) {
    if (p.bg < 0) return std::string("49");
    if (p.palette != Palette::Ansi) return PaletteParam(p.palette, 48, p.bg);
    return std::to_string(40 + p.bg);
  };

  std::string reset = "0";
  if (to.bold) AppendParam(reset, 1);
  if (to.underline) AppendParam(reset, 4);
  if (to.blink) AppendParam(reset, 5);
  if (to.reverse) AppendParam(reset, 7);
  if (to.fg >= 0) AppendParam(reset, fgParam(to).c_str());
  if (to.bg >= 0) AppendParam(reset, bgParam(to).c_str());

  std::string params = reset;
  if (known) {
    std::string diff;
    if (from.bold != to.bold) AppendParam(diff, to.bold ? "1" : "22");
    if (from.underline != to.underline) AppendParam(diff, to.underline ? "4" : "24");
    if (from.blink != to.blink) AppendParam(diff, to.blink ? "5" : "25");
    if (from.reverse != to.reverse) AppendParam(diff, to.reverse ? "7" : "27");
    if (from.fg != to.fg || from.bright != to.bright || from.palette != to.palette)
      AppendParam(diff, fgParam(to).c_str());
    if (from.bg != to.bg || from.palette != to.palette) AppendParam(diff, bgParam(to).c_str());
    if (diff.size() < reset.size()) params = diff;
  }
  if (params == "0") params.clear();  // CSI m is a reset too
  out += "\x1b[";
  out += params;
  out += 'm';
}

std::string TermRenderer::MoveString(int row, int col, bool forWrite) const {
  const int termRow = TermRow(row), termCol = TermCol(col);
  std::string best = "\x1b[";
  if (termRow != 1 || termCol != 1) {
    AppendNumber(termRow, best);
    if (termCol != 1) {
      best += ';';
      AppendNumber(termCol, best);
    }
  }
  best += 'H';
  if (curRow_ == 0) return best;
  auto consider = [&best](std::string s) {
    if (s.size() < best.size()) best = std::move(s);
  };
  auto forward = [](int n) {
    std::string s = "\x1b[";
    if (n > 1) s += std::to_string(n);
    s += 'C';
    return s;
  };
  if (row == curRow_) {
    if (col == curCol_) return {};
    if (termCol == 1) consider("\r");
    if (curCol_ <= kCols && col > curCol_) consider(forward(col - curCol_));
    if (termCol > 1) consider("\r" + forward(termCol - 1));
  } else if (row == curRow_ + 1) {
    // After a row's last cell on a terminal just as wide, the next
    // character goes on to the next row by itself.
    if (forWrite && col == 1 && curCol_ > kCols && RowsWrap()) return {};
    consider(termCol == 1 ? std::string("\r\n") : "\r\n" + forward(termCol - 1));
  }
  return best;
}

void TermRenderer::UseLineSet(bool on, std::string& out) {
  if (lineSet_ == (on ? 1 : 0)) return;
  out += on ? caps_.glyphs.acsOn : caps_.glyphs.acsOff;
  lineSet_ = on ? 1 : 0;
}

void TermRenderer::WriteCell(const Cell& cell, std::string& out) {
  const Pen p = PenFor(cell.attr, caps_.colours);
  AppendPenChange(pen_, penKnown_, p, out);
  pen_ = p;
  penKnown_ = true;
  if (caps_.glyphs.utf8) {
    out += Cp437ToUtf8(cell.ch);  // the usual case, kept short
  } else {
    const Glyph glyph = GlyphFor(cell.ch, caps_.glyphs);
    if (!caps_.glyphs.acsOn.empty()) UseLineSet(glyph.lineDrawing, out);
    out += glyph.text;
  }
  if (curCol_ > kCols) {  // wrapped on from the row above
    ++curRow_;
    curCol_ = 1;
  }
  ++curCol_;
}

void TermRenderer::Render(const Screen& screen, const CursorState& cursor, std::string& out) {
  int changed = 0;
  const int firstRow = caps_.view.firstRow;
  if (!valid_) {
    // The whole terminal, the margin around the screen included, is
    // cleared in the terminal's own colours.
    out += "\x1b[m\x1b[H\x1b[2J";
    pen_ = Pen{};
    penKnown_ = true;
    // The terminal's home is the screen's first cell only without a margin.
    const bool homeIsFirstCell = TermRow(firstRow) == 1 && TermCol(1) == 1;
    curRow_ = homeIsFirstCell ? firstRow : 0;
    curCol_ = homeIsFirstCell ? 1 : 0;
    changed = kCells;
  } else {
    for (size_t i = static_cast<size_t>((firstRow - 1) * kCols); i < static_cast<size_t>(kCells); ++i)
      if (!(screen.cells[i] == sent_[i])) ++changed;
  }

  if (changed > 0) SendChangedCells(screen, changed, out);
  PlaceCursor(cursor, out);
}

void TermRenderer::GoToCell(int row, int col, std::string& out) {
  if (curRow_ == row && curCol_ == col) return;
  std::string move = MoveString(row, col, true);
  if (curRow_ == row && curCol_ < col && curCol_ <= kCols && col - curCol_ <= kMaxGap && !move.empty()) {
    // Rewriting the few unchanged cells in between may be shorter.
    std::string gap;
    const Pen savedPen = pen_;
    const bool savedKnown = penKnown_;
    const int savedCol = curCol_;
    for (int g = curCol_; g < col; ++g)
      WriteCell(sent_[static_cast<size_t>((row - 1) * kCols + (g - 1))], gap);
    if (gap.size() <= move.size()) {
      out += gap;
    } else {
      pen_ = savedPen;
      penKnown_ = savedKnown;
      curCol_ = savedCol;
      out += move;
      curCol_ = col;
    }
  } else {
    out += move;
    curRow_ = row;
    curCol_ = col;
  }
}

void TermRenderer::SendChangedCells(const Screen& screen, int changed, std::string& out) {
  // A large change draws all over the screen: keep the cursor out of sight.
  if (changed > kCols && cursorVisible_ != 0) {
    out += "\x1b[?25l";
    cursorVisible_ = 0;
  }
  for (int row = caps_.view.firstRow; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const size_t i = static_cast<size_t>((row - 1) * kCols + (col - 1));
      const Cell& cell = screen.cells[i];
      if (valid_ && cell == sent_[i]) continue;
      GoToCell(row, col, out);
      WriteCell(cell, out);
      sent_[i] = cell;
    }
  }
  valid_ = true;
}

void TermRenderer::PlaceCursor(const CursorState& cursor, std::string& out) {
  // A cursor on a row that is not shown is not shown either.
  if (cursor.visible && cursor.row >= caps_.view.firstRow) {
    const int row = std::clamp(cursor.row, 1, kRows), col = std::clamp(cursor.col, 1, kCols);
    if (curRow_ != row || curCol_ != col) {
      out += MoveString(row, col, false);
      curRow_ = row;
      curCol_ = col;
    }
    const int shape = cursor.shape == CursorState::Block ? 2 : 4;
    if (caps_.cursorShape && cursorShape_ != shape) {
      out += "\x1b[";
      AppendNumber(shape, out);
      out += " q";
      cursorShape_ = shape;
    }
    if (cursorVisible_ != 1) {
      out += "\x1b[?25h";
      cursorVisible_ = 1;
    }
  } else if (cursorVisible_ != 0) {
    out += "\x1b[?25l";
    cursorVisible_ = 0;
  }
}

std::string TermRenderer::PlainRows(const Screen& screen, int first, int last, int colours, bool utf8) {
  std::string out;
  for (int row = std::max(first, 1); row <= std::min(last, kRows); ++row) {
    Pen pen;
    bool known = false;
    for (int col = 1; col <= kCols; ++col) {
      const Cell& cell = screen.at(row, col);
      const Pen p = PenFor(cell.attr, colours);
      AppendPenChange(pen, known, p, out);
      pen = p;
      known = true;
      if (utf8)
        out += Cp437ToUtf8(cell.ch);
      else
        out += AsciiLookAlike(cell.ch);
    }
    out += "\x1b[m\r\n";
  }
  return out;
}

}  // namespace zob
