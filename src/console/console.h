// The cursor console and direct cell output over the one in-memory screen.
// The screen array is the truth: nothing reads the real terminal back.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/cell.h"
#include "console/key.h"
#include "console/mouse.h"

namespace zob {

// Installs the platform below the console (terminal or test script) and
// resets the console state: blank screen, cursor 1,1, colour 7 on 0.
void InstallBackend(std::shared_ptr<Backend> backend);
Backend& TheBackend();
// Tells the backend what the program does besides waiting for input.
void SetActivity(Activity activity);
Screen& TheScreen();
const CursorState& TheCursor();

// Direct output: never moves the cursor or changes the current colour.
void FastPrint(std::string_view text, int row, int col, int attr);
int CalcAttr(int fg, int bg);
int GetVideoAdapter();  // 4 colour, 0 monochrome
bool IsColour();

// Cursor console. A colour of -1 keeps the previous setting.
void SetColor(int fg, int bg = -1);
int CurrentAttr();
void Locate(int row, int col);
void SetCursorVisible(bool visible);
// The field editor's insert (underline) and overwrite (block) shapes.
void SetCursorShape(CursorState::Shape shape);
void PrintText(std::string_view text);
void PrintLine(std::string_view text);
// Locate, then PrintText.
void PrintAt(int row, int col, std::string_view text);
void ClearScreen();
int ReadCell(int row, int col, bool wantAttr);
int CursorRow();
int CursorCol();

// Does not wait for a key (an empty key when none is waiting); when none is
// waiting it lets the input layer block for a short while (showing the
// screen first), so polling loops cost little.
Key ReadKey();
// The key at the front of the keyboard buffer, left there (empty when none);
// takes in what is already waiting but does not block.
Key PeekKey();
// Takes pending input into the key queue and the mouse state, waiting up to
// timeoutMs for some; the screen is shown first when it may wait.
void PumpInput(int timeoutMs);
// Shows the screen on the terminal now.
void Present();

// Scrolling, save and restore.
void ScrollUp(int top, int left, int bottom, int right, int lines);
void ScrollDown(int top, int left, int bottom, int right, int lines);
// The whole screen into a buffer and back.
ScreenBuffer ScrSave();
void ScrRest(const ScreenBuffer& buffer);

// Sound.
void Beep();
// frequency in hertz, duration in clock ticks of 1/18.2 s.
void Sound(double frequency, double ticks);
// A paced wait in milliseconds.
void PauseMs(double ms);
// The two-tone refusal of the field editor and the menus; where no tone
// sounds (no speaker) the bell rings instead, so a refusal is still heard.
void RefusalSound();

// Keys read since the last call that a child program should get instead
// (used while a child program owns the terminal).
std::vector<InputEvent> TakeRawEvents();
void SetRawInputMode(bool raw);

}  // namespace zob
