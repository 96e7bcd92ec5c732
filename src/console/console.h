// The cursor console and direct cell output over its in-memory screen.
// The screen array is the truth: nothing reads the real terminal back.
#pragma once
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.h"
#include "console/cell.h"
#include "console/clock.h"
#include "console/key.h"
#include "console/mouse.h"
#include "console/mouse_driver.h"

namespace zob {

// The 80 x 25 screen the program draws on, its cursor and colour, the
// keyboard's queue and the mouse's state, over the platform below (the
// terminal, or a test's script), and the clock. main owns the one the
// program draws on and hands it down.
class Console {
 public:
  // No platform: a SilentBackend.
  explicit Console(std::shared_ptr<Backend> backend = nullptr);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Puts the platform below the console (terminal or test script) and
  // resets the console state: blank screen, cursor 1,1, colour 7 on 0.
  void Install(std::shared_ptr<Backend> backend);
  Backend& backend() { return *backend_; }
  // Tells the backend what the program does besides waiting for input.
  void SetActivity(Activity activity);
  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  const CursorState& cursor() const { return cursor_; }
  Clock& clock() { return clock_; }
  const Clock& clock() const { return clock_; }

  // Direct output: never moves the cursor or changes the current colour.
  void FastPrint(std::string_view text, int row, int col, int attr);
  int GetVideoAdapter();  // 4 colour, 0 monochrome
  bool IsColour();

  // Cursor console. A colour of -1 keeps the previous setting.
  void SetColor(int fg, int bg = -1);
  int CurrentAttr() const { return attr_; }
  void Locate(int row, int col);
  void SetCursorVisible(bool visible) { cursor_.visible = visible; }
  // The field editor's insert (underline) and overwrite (block) shapes.
  void SetCursorShape(CursorState::Shape shape) { cursor_.shape = shape; }
  void PrintText(std::string_view text);
  void PrintLine(std::string_view text);
  // Locate, then PrintText.
  void PrintAt(int row, int col, std::string_view text);
  void ClearScreen();
  int ReadCell(int row, int col, bool wantAttr) const;
  int CursorRow() const { return cursor_.row; }
  int CursorCol() const { return cursor_.col; }

  // Does not wait for a key (an empty key when none is waiting); when none
  // is waiting it lets the input layer block for a short while (showing
  // the screen first), so polling loops cost little.
  Key ReadKey();
  // The key at the front of the keyboard buffer, left there (empty when
  // none); takes in what is already waiting but does not block.
  Key PeekKey();
  // Takes pending input into the key queue and the mouse state, waiting up
  // to timeoutMs for some; the screen is shown first when it may wait.
  void PumpInput(int timeoutMs);
  // Shows the screen on the terminal now.
  void Present();

  // Scrolling, save and restore.
  void ScrollUp(int top, int left, int bottom, int right, int lines);
  void ScrollDown(int top, int left, int bottom, int right, int lines);
  // The whole screen into a buffer and back.
  ScreenBuffer ScrSave() const;
  void ScrRest(const ScreenBuffer& buffer);

  // Sound.
  void Beep();
  // frequency in hertz, duration in clock ticks of 1/18.2 s.
  void Sound(double frequency, double ticks);
  // A paced wait in milliseconds.
  void PauseMs(double ms);
  // The two-tone refusal of the field editor and the menus; where no tone
  // sounds (no speaker) the bell rings instead, so a refusal is still
  // heard.
  void RefusalSound();

  // Keys read since the last call that a child program should get instead
  // (used while a child program owns the terminal).
  std::vector<InputEvent> TakeRawEvents();
  void SetRawInputMode(bool raw);

  // Resets the mouse whether or not one is known; true when one answered.
  bool ResetMouse();
  // The mouse's state after taking in the reports that are waiting; a
  // dialog waiting for a held button to be let go looks in a loop, so then
  // the input layer blocks for a while and the loop does not spin.
  MouseDriver& TakeInMouse(bool waitWhileHeld);

 private:
  void Store(int offset, uint8_t ch, uint8_t attr);
  void NewLine();
  void DispatchEvent(const InputEvent& e);
  void ScrollRect(int top, int left, int bottom, int right, int lines, bool up);

  std::shared_ptr<Backend> backend_;
  Screen screen_;
  CursorState cursor_;
  int attr_ = 0x07;
  bool pendingWrap_ = false;
  std::deque<Key> keys_;
  bool raw_ = false;
  std::vector<InputEvent> rawEvents_;
  MouseDriver mouse_;
  Clock clock_;
};

int CalcAttr(int fg, int bg);

}  // namespace zob
