#include "child_term/child_screen.h"

#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/cp437.h"

namespace zob {
namespace {

struct Rgb {
  int r, g, b;
};
constexpr Rgb kPcPalette[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

// The colours 16 to 255 of a 256-colour terminal.
Rgb Xterm256(int idx) {
  if (idx >= 232) {
    int v = 8 + 10 * (idx - 232);
    return {v, v, v};
  }
  idx -= 16;
  static constexpr int kLevel[6] = {0, 95, 135, 175, 215, 255};
  return {kLevel[idx / 36], kLevel[(idx / 6) % 6], kLevel[idx % 6]};
}

int PcColour(const VTermColor& c, bool brightOk) {
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    int idx = c.indexed.idx;
    if (idx < 16) {
      int pc = SwapRedBlue(idx);
      return brightOk ? pc : pc & 7;
    }
    Rgb rgb = Xterm256(idx);
    return NearestPcColour(rgb.r, rgb.g, rgb.b, brightOk);
  }
  return NearestPcColour(c.rgb.red, c.rgb.green, c.rgb.blue, brightOk);
}

uint8_t Attribute(const VTermScreenCell& cell) {
  int fg, bg;
  if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) {
    fg = cell.attrs.bold ? 15 : 7;
  } else {
    fg = PcColour(cell.fg, true);
    if (cell.attrs.bold && fg < 8 && VTERM_COLOR_IS_INDEXED(&cell.fg) && cell.fg.indexed.idx < 8) fg |= 8;
  }
  bg = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? 0 : PcColour(cell.bg, false);
  if (cell.attrs.reverse) {
    int t = fg;
    fg = bg;
    bg = t & 7;
  }
  return static_cast<uint8_t>(fg | (bg << 4) | (cell.attrs.blink ? 0x80 : 0));
}

uint8_t Character(const VTermScreenCell& cell) {
  uint32_t ch = cell.chars[0];
  // 0: never written; all ones: the right half of a wide character.
  if (ch == 0 || ch == 0xFFFFFFFFu) return ' ';
  // Printable ASCII is itself (a blank must read back as 32, not as the
  // other blank glyph, code 0).
  if (ch >= 0x20 && ch < 0x7F) return static_cast<uint8_t>(ch);
  return UnicodeToCp437(static_cast<char32_t>(ch));
}

}  // namespace

int NearestPcColour(int r, int g, int b, bool brightOk) {
  int best = 0;
  long bestDist = -1;
  for (int i = 0; i < (brightOk ? 16 : 8); ++i) {
    long dr = r - kPcPalette[i].r, dg = g - kPcPalette[i].g, db = b - kPcPalette[i].b;
    long d = dr * dr + dg * dg + db * db;
    if (bestDist < 0 || d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return best;
}

std::string PaintStream(const Screen& screen, int row, int col) {
  std::string out;
  out.reserve(kCells * 3 + 2048);
  char buf[64];
  int last = -1;
  for (int r = 1; r <= kRows; ++r) {
    std::snprintf(buf, sizeof buf, "\x1b[%d;1H", r);
    out += buf;
    for (int c = 1; c <= kCols; ++c) {
      const Cell& cell = screen.at(r, c);
      if (cell.attr != last) {
        last = cell.attr;
        int fg = last & 0x0F, bg = (last >> 4) & 0x07;
        std::snprintf(buf, sizeof buf, "\x1b[0;38;5;%d;48;5;%d%sm", SwapRedBlue(fg), SwapRedBlue(bg),
                      (last & 0x80) ? ";5" : "");
        out += buf;
      }
      // Code 0 shows as a blank on the PC; the emulator would drop a NUL.
      out += cell.ch == 0 ? std::string(" ") : Cp437ToUtf8(cell.ch);
    }
  }
  std::snprintf(buf, sizeof buf, "\x1b[%d;%dH\x1b[0m", std::clamp(row, 1, kRows), std::clamp(col, 1, kCols));
  out += buf;
  return out;
}

struct ChildScreenCallbacks {
  static int Damage(VTermRect rect, void* user) {
    auto* self = static_cast<ChildScreen*>(user);
    if (!self->Dirty()) {
      self->dirtyTop_ = rect.start_row;
      self->dirtyBottom_ = rect.end_row;
      self->dirtyLeft_ = rect.start_col;
      self->dirtyRight_ = rect.end_col;
    } else {
      self->dirtyTop_ = std::min(self->dirtyTop_, rect.start_row);
      self->dirtyBottom_ = std::max(self->dirtyBottom_, rect.end_row);
      self->dirtyLeft_ = std::min(self->dirtyLeft_, rect.start_col);
      self->dirtyRight_ = std::max(self->dirtyRight_, rect.end_col);
    }
    return 1;
  }
  static int TermProp(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<ChildScreen*>(user);
    switch (prop) {
      case VTERM_PROP_MOUSE: self->mouseMode_ = val->number; break;
      case VTERM_PROP_CURSORVISIBLE: self->cursorVisible_ = val->boolean != 0; break;
      case VTERM_PROP_ALTSCREEN: self->altScreen_ = val->boolean != 0; break;
      default: break;
    }
    return 1;
  }
  static int Bell(void* user) {
    ++static_cast<ChildScreen*>(user)->bells_;
    return 1;
  }
  static void Output(const char* s, size_t len, void* user) {
    static_cast<ChildScreen*>(user)->Send(std::string_view(s, len));
  }
};

namespace {
const VTermScreenCallbacks kScreenCallbacks = {
    ChildScreenCallbacks::Damage,
    nullptr,  // moves are reported as damage
    nullptr,  // the cursor is read when the cells are copied
    ChildScreenCallbacks::TermProp,
    ChildScreenCallbacks::Bell,
    nullptr,
    nullptr,
    nullptr,
};
}  // namespace

ChildScreen::ChildScreen(const Screen& start, int row, int col) {
  vt_ = vterm_new(kRows, kCols);
  // UTF-8 must be on before the reset, or the reset sets up Latin-1.
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, ChildScreenCallbacks::Output, this);
  state_ = vterm_obtain_state(vt_);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_SCROLL);
  vterm_screen_reset(screen_, 1);
  shadow_ = Shadow{std::clamp(row, 1, kRows) - 1, std::clamp(col, 1, kCols) - 1, false};
  std::string paint = PaintStream(start, row, col);
  vterm_input_write(vt_, paint.data(), paint.size());
  vterm_screen_flush_damage(screen_);
  // The painted cells are the program's own: nothing to copy back yet.
  dirtyTop_ = dirtyBottom_ = dirtyLeft_ = dirtyRight_ = 0;
}

ChildScreen::~ChildScreen() { vterm_free(vt_); }

void ChildScreen::Send(std::string_view bytes) {
  if (sink_) sink_(bytes);
}

// Plain text moves the cursor as the emulator does in its initial modes
// (full-screen scroll region, autowrap, no insert mode): a character at the
// right margin leaves the next one to wrap; CR and LF cancel that.
namespace {
struct PlainWalk {
  int row, col;
  bool phantom;
  long scrolls = 0;
  void LineFeed() {
    if (row == kRows - 1) {
      ++scrolls;
    } else {
      ++row;
    }
  }
  // False for a byte that is not plain text.
  bool Step(unsigned char b) {
    if (b == '\r') {
      col = 0;
      phantom = false;
    } else if (b == '\n') {
      LineFeed();
      phantom = false;
    } else if (b >= 0x20 && b < 0x7F) {
      if (phantom) {
        col = 0;
        LineFeed();
        phantom = false;
      }
      if (col == kCols - 1) {
        phantom = true;
      } else {
        ++col;
      }
    } else {
      return false;
    }
    return true;
  }
};
}  // namespace

// The length of a leading part of plain text whose every written row the
// rest scrolls off the screen (0: none), and the cursor column after it.
// The part ends with a line feed after 25 scrolls, so nothing from before
// it is left on the screen, the cursor is on the bottom row and its row is
// blank; the rows it wrote are then above the cursor and gone once the rest
// scrolls 24 more times. The first byte that is not plain text ends the
// shortcut for good: the child may then have changed the modes.
size_t ChildScreen::PlainCut(std::string_view bytes, int& col) {
  PlainWalk all{shadow_.row, shadow_.col, shadow_.phantom};
  for (char c : bytes)
    if (!all.Step(static_cast<unsigned char>(c))) {
      plainSoFar_ = false;
      return 0;
    }
  const long limit = all.scrolls - (kRows - 1);
  size_t cut = 0;
  if (limit >= kRows) {
    PlainWalk w{shadow_.row, shadow_.col, shadow_.phantom};
    for (size_t i = 0; i < bytes.size(); ++i) {
      w.Step(static_cast<unsigned char>(bytes[i]));
      if (w.scrolls > limit) break;
      if (bytes[i] == '\n' && w.scrolls >= kRows) {
        cut = i + 1;
        col = w.col;
      }
    }
  }
  shadow_ = Shadow{all.row, all.col, all.phantom};
  return cut;
}

void ChildScreen::Feed(std::string_view raw) {
  filtered_.clear();
  filter_.Filter(raw, filtered_);
  std::string_view bytes = filtered_;
  if (plainSoFar_) {
    int col = 0;
    size_t cut = PlainCut(bytes, col);
    if (cut > 0 && skipLines_) {
      // What the cut part leaves: a blank screen (scrolled-in rows are
      // blank in the pen that plain text never changes), the cursor on the
      // bottom row.
      char buf[32];
      std::snprintf(buf, sizeof buf, "\x1b[2J\x1b[%d;%dH", kRows, col + 1);
      vterm_input_write(vt_, buf, std::strlen(buf));
      bytes.remove_prefix(cut);
    }
  }
  while (!bytes.empty()) {
    const std::string_view slice = bytes.substr(0, kSlice);
    vterm_input_write(vt_, slice.data(), slice.size());
    bytes.remove_prefix(slice.size());
    slices_.fetch_add(1, std::memory_order_relaxed);
  }
  vterm_screen_flush_damage(screen_);
}

Cell ChildScreen::CellAt(int row0, int col0) const {
  VTermScreenCell cell;
  if (!vterm_screen_get_cell(screen_, VTermPos{row0, col0}, &cell)) return Cell{};
  return Cell{Character(cell), Attribute(cell)};
}

void ChildScreen::CopyTo(Screen& screen) {
  if (!Dirty()) return;
  int top = std::clamp(dirtyTop_, 0, kRows), bottom = std::clamp(dirtyBottom_, 0, kRows);
  int left = std::clamp(dirtyLeft_, 0, kCols), right = std::clamp(dirtyRight_, 0, kCols);
  for (int r = top; r < bottom; ++r)
    for (int c = left; c < right; ++c) screen.at(r + 1, c + 1) = CellAt(r, c);
  dirtyTop_ = dirtyBottom_ = dirtyLeft_ = dirtyRight_ = 0;
}

int ChildScreen::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return std::clamp(pos.row + 1, 1, kRows);
}

int ChildScreen::CursorCol() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return std::clamp(pos.col + 1, 1, kCols);
}

int ChildScreen::TakeBells() {
  int n = bells_;
  bells_ = 0;
  return n;
}

namespace {

// The terminal's key for a key that is no character (a function key from F1
// to F24); VTERM_KEY_NONE for a character.
VTermKey VTermKeyOf(const KeyInput& key) {
  VTermKey vk = VTERM_KEY_NONE;
  switch (key.special) {
    case KeyInput::Enter: vk = VTERM_KEY_ENTER; break;
    case KeyInput::Tab: vk = VTERM_KEY_TAB; break;
    case KeyInput::Backspace: vk = VTERM_KEY_BACKSPACE; break;
    case KeyInput::Escape: vk = VTERM_KEY_ESCAPE; break;
    case KeyInput::Up: vk = VTERM_KEY_UP; break;
    case KeyInput::Down: vk = VTERM_KEY_DOWN; break;
    case KeyInput::Left: vk = VTERM_KEY_LEFT; break;
    case KeyInput::Right: vk = VTERM_KEY_RIGHT; break;
    case KeyInput::Insert: vk = VTERM_KEY_INS; break;
    case KeyInput::Delete: vk = VTERM_KEY_DEL; break;
    case KeyInput::Home: vk = VTERM_KEY_HOME; break;
    case KeyInput::End: vk = VTERM_KEY_END; break;
    case KeyInput::PageUp: vk = VTERM_KEY_PAGEUP; break;
    case KeyInput::PageDown: vk = VTERM_KEY_PAGEDOWN; break;
    case KeyInput::Function: vk = static_cast<VTermKey>(VTERM_KEY_FUNCTION(key.function)); break;
    case KeyInput::None: break;
  }
  return vk;
}

}  // namespace

void ChildScreen::Key(const KeyInput& key) {
  int mods =
      (key.shift ? VTERM_MOD_SHIFT : 0) | (key.alt ? VTERM_MOD_ALT : 0) | (key.ctrl ? VTERM_MOD_CTRL : 0);
  auto mod = static_cast<VTermModifier>(mods);
  // A function key the terminal has not sends nothing.
  if (key.special == KeyInput::Function && (key.function < 1 || key.function > 24)) return;
  const VTermKey vk = VTermKeyOf(key);
  if (vk != VTERM_KEY_NONE) {
    vterm_keyboard_key(vt_, vk, mod);
    return;
  }
  uint32_t c = key.codepoint;
  if (c == 0 && key.pc.IsChar() && key.pc.character() < 0x80) c = key.pc.character();
  if (c == 0) return;
  const std::string esc = key.alt ? "\x1b" : "";
  if (c < 0x20 || c == 0x7F) {  // a control character as typed
    Send(esc + std::string(1, static_cast<char>(c)));
    return;
  }
  if (key.ctrl) {
    // Ctrl with a capital would go out as a CSI u sequence that few
    // programs read; and libvterm sends even Ctrl-I, J, M and [ that way.
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c == 'i' || c == 'j' || c == 'm' || (c >= '@' && c <= '_') || c == '?') {
      char ctl = c == '?' ? '\x7f' : static_cast<char>(c & 0x1F);
      Send(esc + std::string(1, ctl));
      return;
    }
  }
  vterm_keyboard_unichar(vt_, c, mod);
}

void ChildScreen::Mouse(const MouseInput& m) {
  if (!MouseWanted()) return;
  int row = std::clamp(m.y, 0, kRows - 1), col = std::clamp(m.x, 0, kCols - 1);
  vterm_mouse_move(vt_, row, col, VTERM_MOD_NONE);
  // libvterm numbers the buttons as a terminal reports them: 1 left, 2
  // middle, 3 right, 4 and 5 the wheel.
  int button = m.button == 1 ? 3 : m.button == 2 ? 2 : 1;
  switch (m.kind) {
    case MouseInput::Press: vterm_mouse_button(vt_, button, true, VTERM_MOD_NONE); break;
    case MouseInput::Release: vterm_mouse_button(vt_, button, false, VTERM_MOD_NONE); break;
    case MouseInput::WheelUp: vterm_mouse_button(vt_, 4, true, VTERM_MOD_NONE); break;
    case MouseInput::WheelDown: vterm_mouse_button(vt_, 5, true, VTERM_MOD_NONE); break;
    case MouseInput::Motion: break;
  }
}

}  // namespace zob
