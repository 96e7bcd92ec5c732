#include "console/console.h"

#include <algorithm>
#include <deque>

#include "console/mouse_driver.h"

namespace zob {
namespace {

struct ConsoleState {
  std::shared_ptr<Backend> backend = std::make_shared<SilentBackend>();
  Screen screen;
  CursorState cursor;
  int attr = 0x07;
  bool pendingWrap = false;
  std::deque<Key> keys;
  bool raw = false;
  std::vector<InputEvent> rawEvents;
  MouseDriver mouse;
};

ConsoleState& S() {
  static ConsoleState s;
  return s;
}

void Store(int offset, uint8_t ch, uint8_t attr) {
  if (offset < 0 || offset >= kCells) return;  // never outside the screen
  S().screen.cells[static_cast<size_t>(offset)] = Cell{ch, attr};
}

void ScrollArea(int top, int left, int bottom, int right) {
  // rows top..bottom up by one, in the current attribute (cursor console)
  ScrollUp(top, left, bottom, right, 1);
}

void NewLine() {
  auto& c = S().cursor;
  S().pendingWrap = false;
  c.col = 1;
  if (c.row < 24) {
    ++c.row;
  } else if (c.row == 24) {
    ScrollArea(1, 1, 24, 80);
    for (int col = 1; col <= kCols; ++col) S().screen.at(24, col) = Cell{' ', static_cast<uint8_t>(S().attr)};
  }
}

void DispatchEvent(const InputEvent& e) {
  auto& s = S();
  if (s.raw) {
    s.rawEvents.push_back(e);
    if (e.type == InputEvent::Mouse) s.mouse.Feed(e.mouse);
    return;
  }
  switch (e.type) {
    case InputEvent::Key:
      if (!e.key.pc.empty()) s.keys.push_back(e.key.pc);
      break;
    case InputEvent::Mouse: s.mouse.Feed(e.mouse); break;
    case InputEvent::Resize: break;
  }
}

}  // namespace

void InstallBackend(std::shared_ptr<Backend> backend) {
  auto& s = S();
  s.backend = backend ? std::move(backend) : std::make_shared<SilentBackend>();
  s.screen = Screen{};
  s.cursor = CursorState{};
  s.attr = 0x07;
  s.pendingWrap = false;
  s.keys.clear();
  s.raw = false;
  s.rawEvents.clear();
  s.mouse = MouseDriver{};
}

Backend& TheBackend() { return *S().backend; }
void SetActivity(Activity activity) { S().backend->SetActivity(activity); }
Screen& TheScreen() { return S().screen; }
const CursorState& TheCursor() { return S().cursor; }

void FastPrint(std::string_view text, int row, int col, int attr) {
  int offset = (row - 1) * kCols + (col - 1);
  const auto a = static_cast<uint8_t>(attr & 0xFF);
  for (char ch : text) Store(offset++, static_cast<uint8_t>(ch), a);
}

int CalcAttr(int fg, int bg) { return fg + 16 * bg; }

int GetVideoAdapter() { return TheBackend().Colours() >= 8 ? 4 : 0; }
bool IsColour() { return GetVideoAdapter() > 1; }

void SetColor(int fg, int bg) {
  auto& s = S();
  int curFg = s.attr & 0x0F, curBg = (s.attr >> 4) & 0x07;
  bool blink = (s.attr & 0x80) != 0;
  if (fg >= 0) {
    curFg = fg % 16;
    blink = fg >= 16 && fg <= 31;
  }
  if (bg >= 0) curBg = bg & 0x07;
  s.attr = curFg + 16 * curBg + (blink ? 128 : 0);
}

int CurrentAttr() { return S().attr; }

void Locate(int row, int col) {
  auto& c = S().cursor;
  c.row = std::clamp(row, 1, kRows);
  c.col = std::clamp(col, 1, kCols);
  S().pendingWrap = false;
}

void SetCursorVisible(bool visible) { S().cursor.visible = visible; }
void SetCursorShape(CursorState::Shape shape) { S().cursor.shape = shape; }

void PrintAt(int row, int col, std::string_view text) {
  Locate(row, col);
  PrintText(text);
}

void PrintText(std::string_view text) {
  auto& s = S();
  for (char ch : text) {
    if (s.pendingWrap) {
      s.pendingWrap = false;
      if (s.cursor.row == kRows) {
        s.cursor.col = 1;
      } else {
        NewLine();
      }
    }
    Store((s.cursor.row - 1) * kCols + (s.cursor.col - 1), static_cast<uint8_t>(ch),
          static_cast<uint8_t>(s.attr));
    if (s.cursor.col == kCols) {
      s.pendingWrap = true;
    } else {
      ++s.cursor.col;
    }
  }
}

void PrintLine(std::string_view text) {
  PrintText(text);
  auto& s = S();
  if (s.cursor.row == kRows) {
    s.cursor.col = 1;
    s.pendingWrap = false;
    return;
  }
  NewLine();
}

void ClearScreen() {
  auto& s = S();
  for (int i = 0; i < 24 * kCols; ++i)
    s.screen.cells[static_cast<size_t>(i)] = Cell{' ', static_cast<uint8_t>(s.attr)};
  s.cursor.row = 1;
  s.cursor.col = 1;
  s.pendingWrap = false;
}

int ReadCell(int row, int col, bool wantAttr) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return 0;
  const Cell& c = S().screen.at(row, col);
  return wantAttr ? c.attr : c.ch;
}

int CursorRow() { return S().cursor.row; }
int CursorCol() { return S().cursor.col; }

void Present() { S().backend->Present(S().screen, S().cursor); }

void PumpInput(int timeoutMs) {
  auto& s = S();
  std::vector<InputEvent> events;
  s.backend->Poll(0, events);
  if (events.empty() && timeoutMs > 0) {
    Present();
    s.backend->Poll(timeoutMs, events);
  }
  for (const auto& e : events) DispatchEvent(e);
}

Key ReadKey() {
  auto& s = S();
  if (s.keys.empty()) PumpInput(40);
  if (s.keys.empty()) return {};
  const Key k = s.keys.front();
  s.keys.pop_front();
  return k;
}

Key PeekKey() {
  auto& s = S();
  if (s.keys.empty()) PumpInput(0);
  return s.keys.empty() ? Key{} : s.keys.front();
}

std::vector<InputEvent> TakeRawEvents() {
  std::vector<InputEvent> out;
  out.swap(S().rawEvents);
  return out;
}

void SetRawInputMode(bool raw) {
  S().raw = raw;
  S().rawEvents.clear();
}

static void ScrollRect(int top, int left, int bottom, int right, int lines, bool up) {
  top = std::clamp(top, 1, kRows);
  bottom = std::clamp(bottom, 1, kRows);
  left = std::clamp(left, 1, kCols);
  right = std::clamp(right, 1, kCols);
  if (bottom < top || right < left) return;
  auto& scr = S().screen;
  const uint8_t fill = scr.at(top, left).attr;
  const int height = bottom - top + 1;
  lines &= 0xFF;
  if (lines == 0 || lines >= height) lines = height;
  for (int i = 0; i < height; ++i) {
    int dst = up ? top + i : bottom - i;
    int src = up ? dst + lines : dst - lines;
    for (int col = left; col <= right; ++col) {
      bool inside = up ? src <= bottom : src >= top;
      scr.at(dst, col) = inside ? scr.at(src, col) : Cell{' ', fill};
    }
  }
}

void ScrollUp(int top, int left, int bottom, int right, int lines) {
  ScrollRect(top, left, bottom, right, lines, true);
}
void ScrollDown(int top, int left, int bottom, int right, int lines) {
  ScrollRect(top, left, bottom, right, lines, false);
}

ScreenBuffer ScrSave() {
  ScreenBuffer buffer{};
  const auto& cells = S().screen.cells;
  for (size_t i = 0; i < static_cast<size_t>(kCells); ++i)
    buffer[i] = static_cast<uint16_t>(cells[i].ch | (cells[i].attr << 8));
  return buffer;
}

void ScrRest(const ScreenBuffer& buffer) {
  auto& cells = S().screen.cells;
  for (size_t i = 0; i < static_cast<size_t>(kCells); ++i)
    cells[i] = Cell{static_cast<uint8_t>(buffer[i] & 0xFF), static_cast<uint8_t>(buffer[i] >> 8)};
}

void Beep() { S().backend->Bell(); }

void Sound(double frequency, double ticks) { S().backend->Tone(frequency, ticks * 1000.0 / 18.2); }

void PauseMs(double ms) { S().backend->Pause(ms); }

void RefusalSound() {
  if (!S().backend->HasSpeaker()) {
    Beep();
    return;
  }
  Sound(700, 0.2);
  Sound(880, 0.3);
}

// Each look at the mouse first takes in the reports that are waiting. A
// dialog waiting for a held button to be let go looks in a loop: then the
// input layer blocks for a while, so the loop does not spin.
static MouseDriver& TakeInMouse(bool waitWhileHeld) {
  auto& s = S();
  PumpInput(waitWhileHeld && s.mouse.AnyDown() ? 20 : 0);
  return s.mouse;
}

bool Mouse::Reset() {
  auto& s = S();
  PumpInput(0);
  s.mouse = MouseDriver{};
  return s.backend->MouseAvailable();
}

void Mouse::Show() const {
  if (present_) TakeInMouse(false).Show();
}

void Mouse::Hide() const {
  if (present_) TakeInMouse(false).Hide();
}

MouseState Mouse::State() const {
  if (!present_) return {};
  return TakeInMouse(true).State();
}

void Mouse::MoveTo(CellPos at) const {
  if (present_) TakeInMouse(false).MoveTo(at);
}

ButtonHistory Mouse::Presses(MouseButton button) const {
  if (!present_) return {};
  return TakeInMouse(false).TakePresses(button);
}

ButtonHistory Mouse::Releases(MouseButton button) const {
  if (!present_) return {};
  return TakeInMouse(true).TakeReleases(button);
}

void Mouse::SetTextPointer(uint16_t screenMask, uint16_t pointerMask) const {
  if (present_) TakeInMouse(false).SetTextPointer(screenMask, pointerMask);
}

void Mouse::ForgetClicks() const {
  if (!present_) return;
  // Takes in what is waiting, but does not wait for a held button.
  for (MouseButton b : {MouseButton::Left, MouseButton::Right, MouseButton::Middle}) {
    MouseDriver& driver = TakeInMouse(false);
    driver.TakePresses(b);
    driver.TakeReleases(b);
  }
}

}  // namespace zob
