/*
 * Draws text, colour and scrolling into an in-memory screen, which reaches the backend when
 * Present is called or when input is about to be waited for. Input runs the other way: PumpInput
 * polls the backend and DispatchEvent sorts what arrives into the key queue, the mouse state or,
 * in raw mode, the raw event list. The Mouse methods at the end pump input before they look at the
 * driver, so they answer from current reports. Text scrolls within rows 1 to 24; row 25 stands
 * apart, and neither a full line nor ClearScreen disturbs it.
 */
#include "console/console.h"

#include <algorithm>

#include "console/mouse_driver.h"

namespace zob {

Console::Console(std::shared_ptr<Backend> backend) { Install(std::move(backend)); }

void Console::Store(int offset, uint8_t ch, uint8_t attr) {
  if (offset < 0 || offset >= kCells) return;  // never outside the screen
  screen_.cells[static_cast<size_t>(offset)] = Cell{ch, attr};
}

void Console::NewLine() {
  auto& c = cursor_;
  pendingWrap_ = false;
  c.col = 1;
  if (c.row < 24) {
    ++c.row;
  } else if (c.row == 24) {
    // rows 1..24 up by one, in the current attribute (cursor console)
    ScrollUp(1, 1, 24, 80, 1);
    // ScrollUp fills the freed row with the attribute of cell 1,1, so row 24 is blanked again in
    // the current one.
    for (int col = 1; col <= kCols; ++col) screen_.at(24, col) = Cell{' ', static_cast<uint8_t>(attr_)};
  }
}

void Console::DispatchEvent(const InputEvent& e) {
  if (raw_) {
    rawEvents_.push_back(e);
    // The mouse state is kept current in raw mode too, while keys go to the raw list alone and
    // ReadKey does not see them.
    if (e.type == InputEvent::Mouse) mouse_.Feed(e.mouse);
    return;
  }
  switch (e.type) {
    case InputEvent::Key:
      // An empty key is how ReadKey says that none is waiting, so a key without a PC code must not
      // enter the queue.
      if (!e.key.pc.empty()) keys_.push_back(e.key.pc);
      break;
    case InputEvent::Mouse: mouse_.Feed(e.mouse); break;
    case InputEvent::Resize: break;
  }
}

void Console::Install(std::shared_ptr<Backend> backend) {
  // backend_ is never left null, which is why the other methods use it unchecked.
  backend_ = backend ? std::move(backend) : std::make_shared<SilentBackend>();
  screen_ = Screen{};
  cursor_ = CursorState{};
  attr_ = 0x07;
  pendingWrap_ = false;
  keys_.clear();
  raw_ = false;
  rawEvents_.clear();
  mouse_ = MouseDriver{};
}

void Console::SetActivity(Activity activity) { backend_->SetActivity(activity); }

void Console::FastPrint(std::string_view text, int row, int col, int attr) {
  // The offset runs on past column 80: four characters from row 1, column 79 take offsets 78 to
  // 81, the last two in row 2. Store drops what lies outside the screen.
  int offset = (row - 1) * kCols + (col - 1);
  const auto a = static_cast<uint8_t>(attr & 0xFF);
  for (char ch : text) Store(offset++, static_cast<uint8_t>(ch), a);
}

int CalcAttr(int fg, int bg) { return fg + 16 * bg; }

int Console::GetVideoAdapter() { return backend_->Colours() >= 8 ? 4 : 0; }
bool Console::IsColour() { return GetVideoAdapter() > 1; }

void Console::SetColor(int fg, int bg) {
  // Bits 0 to 3 hold the foreground, 4 to 6 the background and 7 the blink. A foreground of 16 to
  // 31 means blinking: SetColor(30, 1) gives 14 + 16 + 128 = 158. A negative foreground keeps the
  // blink as well as the colour.
  int curFg = attr_ & 0x0F, curBg = (attr_ >> 4) & 0x07;
  bool blink = (attr_ & 0x80) != 0;
  if (fg >= 0) {
    curFg = fg % 16;
    blink = fg >= 16 && fg <= 31;
  }
  if (bg >= 0) curBg = bg & 0x07;
  attr_ = curFg + 16 * curBg + (blink ? 128 : 0);
}

void Console::Locate(int row, int col) {
  cursor_.row = std::clamp(row, 1, kRows);
  cursor_.col = std::clamp(col, 1, kCols);
  pendingWrap_ = false;
}

void Console::PrintAt(int row, int col, std::string_view text) {
  Locate(row, col);
  PrintText(text);
}

void Console::PrintText(std::string_view text) {
  for (char ch : text) {
    // The wrap after column 80 is put off until another character comes. Eighty characters from
    // 3,1 leave the cursor at 3,80, and the next one goes to 4,1; on row 25 it goes back to column
    // 1 of the same row.
    if (pendingWrap_) {
      pendingWrap_ = false;
      if (cursor_.row == kRows) {
        cursor_.col = 1;
      } else {
        NewLine();
      }
    }
    Store((cursor_.row - 1) * kCols + (cursor_.col - 1), static_cast<uint8_t>(ch),
          static_cast<uint8_t>(attr_));
    if (cursor_.col == kCols) {
      pendingWrap_ = true;
    } else {
      ++cursor_.col;
    }
  }
}

void Console::PrintLine(std::string_view text) {
  PrintText(text);
  if (cursor_.row == kRows) {
    cursor_.col = 1;
    pendingWrap_ = false;
    return;
  }
  // NewLine also clears a wrap still pending, so a line of exactly 80 characters moves down one
  // row, not two.
  NewLine();
}

void Console::ClearScreen() {
  for (int i = 0; i < 24 * kCols; ++i)
    screen_.cells[static_cast<size_t>(i)] = Cell{' ', static_cast<uint8_t>(attr_)};
  cursor_.row = 1;
  cursor_.col = 1;
  pendingWrap_ = false;
}

int Console::ReadCell(int row, int col, bool wantAttr) const {
  // Outside the screen the answer is 0, which a cell can also hold.
  if (row < 1 || row > kRows || col < 1 || col > kCols) return 0;
  const Cell& c = screen_.at(row, col);
  return wantAttr ? c.attr : c.ch;
}

void Console::Present() { backend_->Present(screen_, cursor_); }

void Console::PumpInput(int timeoutMs) {
  std::vector<InputEvent> events;
  backend_->Poll(0, events);
  // The screen is shown only when the call is really going to wait; input already there is taken
  // without a repaint.
  if (events.empty() && timeoutMs > 0) {
    Present();
    backend_->Poll(timeoutMs, events);
  }
  for (const auto& e : events) DispatchEvent(e);
}

Key Console::ReadKey() {
  if (keys_.empty()) PumpInput(40);
  // The wait also ends on a mouse or resize event, so the queue can still be empty here.
  if (keys_.empty()) return {};
  const Key k = keys_.front();
  keys_.pop_front();
  return k;
}

Key Console::PeekKey() {
  if (keys_.empty()) PumpInput(0);
  return keys_.empty() ? Key{} : keys_.front();
}

std::vector<InputEvent> Console::TakeRawEvents() {
  std::vector<InputEvent> out;
  out.swap(rawEvents_);
  return out;
}

void Console::SetRawInputMode(bool raw) {
  raw_ = raw;
  // Switching either way discards raw events not yet taken, so TakeRawEvents has to come first.
  // Keys already queued stay.
  rawEvents_.clear();
}

void Console::ScrollRect(int top, int left, int bottom, int right, int lines, bool up) {
  top = std::clamp(top, 1, kRows);
  bottom = std::clamp(bottom, 1, kRows);
  left = std::clamp(left, 1, kCols);
  right = std::clamp(right, 1, kCols);
  if (bottom < top || right < left) return;
  auto& scr = screen_;
  // Read before any cell moves, since the copying may overwrite this corner.
  const uint8_t fill = scr.at(top, left).attr;
  const int height = bottom - top + 1;
  // Only the low byte counts, and 0 or a count of at least the height blanks the whole rectangle:
  // 256 becomes 0 and clears it.
  lines &= 0xFF;
  if (lines == 0 || lines >= height) lines = height;
  for (int i = 0; i < height; ++i) {
    // The copy starts at the edge the text moves towards, so each source row is read before it is
    // overwritten.
    int dst = up ? top + i : bottom - i;
    int src = up ? dst + lines : dst - lines;
    for (int col = left; col <= right; ++col) {
      bool inside = up ? src <= bottom : src >= top;
      scr.at(dst, col) = inside ? scr.at(src, col) : Cell{' ', fill};
    }
  }
}

void Console::ScrollUp(int top, int left, int bottom, int right, int lines) {
  ScrollRect(top, left, bottom, right, lines, true);
}
void Console::ScrollDown(int top, int left, int bottom, int right, int lines) {
  ScrollRect(top, left, bottom, right, lines, false);
}

// Cells only: the cursor and the current colour are not part of the buffer.
ScreenBuffer Console::ScrSave() const {
  ScreenBuffer buffer{};
  const auto& cells = screen_.cells;
  for (size_t i = 0; i < static_cast<size_t>(kCells); ++i)
    buffer[i] = static_cast<uint16_t>(cells[i].ch | (cells[i].attr << 8));
  return buffer;
}

void Console::ScrRest(const ScreenBuffer& buffer) {
  auto& cells = screen_.cells;
  for (size_t i = 0; i < static_cast<size_t>(kCells); ++i)
    cells[i] = Cell{static_cast<uint8_t>(buffer[i] & 0xFF), static_cast<uint8_t>(buffer[i] >> 8)};
}

void Console::Beep() { backend_->Bell(); }

void Console::Sound(double frequency, double ticks) { backend_->Tone(frequency, ticks * 1000.0 / 18.2); }

void Console::PauseMs(double ms) { backend_->Pause(ms); }

void Console::RefusalSound() {
  if (!backend_->HasSpeaker()) {
    Beep();
    return;
  }
  Sound(700, 0.2);
  Sound(880, 0.3);
}

// Each look at the mouse first takes in the reports that are waiting.
MouseDriver& Console::TakeInMouse(bool waitWhileHeld) {
  // AnyDown is asked before the pump, so it is the state known so far that decides whether to
  // wait.
  PumpInput(waitWhileHeld && mouse_.AnyDown() ? 20 : 0);
  return mouse_;
}

bool Console::ResetMouse() {
  // Reports still waiting go into the old driver state and vanish with it, instead of reaching the
  // fresh one.
  PumpInput(0);
  mouse_ = MouseDriver{};
  return backend_->MouseAvailable();
}

// Without a mouse, this and the methods below return at once and do not pump input either.
void Mouse::Show() const {
  if (present_) console_->TakeInMouse(false).Show();
}

void Mouse::Hide() const {
  if (present_) console_->TakeInMouse(false).Hide();
}

MouseState Mouse::State() const {
  if (!present_) return {};
  return console_->TakeInMouse(true).State();
}

void Mouse::MoveTo(CellPos at) const {
  if (present_) console_->TakeInMouse(false).MoveTo(at);
}

ButtonHistory Mouse::Presses(MouseButton button) const {
  if (!present_) return {};
  return console_->TakeInMouse(false).TakePresses(button);
}

ButtonHistory Mouse::Releases(MouseButton button) const {
  if (!present_) return {};
  return console_->TakeInMouse(true).TakeReleases(button);
}

void Mouse::SetTextPointer(uint16_t screenMask, uint16_t pointerMask) const {
  if (present_) console_->TakeInMouse(false).SetTextPointer(screenMask, pointerMask);
}

void Mouse::ForgetClicks() const {
  if (!present_) return;
  // Takes in what is waiting, but does not wait for a held button.
  for (MouseButton b : {MouseButton::Left, MouseButton::Right, MouseButton::Middle}) {
    MouseDriver& driver = console_->TakeInMouse(false);
    driver.TakePresses(b);
    driver.TakeReleases(b);
  }
}

}  // namespace zob
