// The cursor console and direct cell output over the one in-memory screen.
// The screen array is the truth: nothing reads the real terminal back.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/cell.h"

namespace zob {

using Key = std::string;  // "" none, one character, or "\0" + scan code

// Scan codes of the extended keys ReadKey reports.
namespace scan {
constexpr int ShiftTab = 15, F1 = 59, F10 = 68, Home = 71, Up = 72, PgUp = 73, Left = 75,
              Right = 77, End = 79, Down = 80, PgDn = 81, Ins = 82, Del = 83, F11 = 133,
              F12 = 134;
}
inline Key ExtKey(int scanCode) { return Key{'\0', static_cast<char>(scanCode)}; }
inline bool IsExtended(const Key& k) { return k.size() == 2 && k[0] == '\0'; }
inline int ScanCode(const Key& k) { return IsExtended(k) ? static_cast<uint8_t>(k[1]) : -1; }

// Installs the platform below the console (terminal or test script) and
// resets the console state: blank screen, cursor 1,1, colour 7 on 0.
void InstallBackend(std::shared_ptr<Backend> backend);
Backend& TheBackend();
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
void ClearScreen();
int ReadCell(int row, int col, bool wantAttr);
int CursorRow();
int CursorCol();

// Does not wait for a key; when none is waiting it lets the input layer block
// for a short while (showing the screen first), so polling loops cost little.
Key ReadKey();
// Takes pending input into the key queue and the mouse state, waiting up to
// timeoutMs for some; the screen is shown first when it may wait.
void PumpInput(int timeoutMs);
// Puts a key back in front of the queue (the field editor leaves an Alt
// combination waiting for its caller).
void UngetKey(const Key& key, bool alt = false);
// True when an Alt combination is waiting at the front of the key queue.
bool AltKeyWaiting();
// Shows the screen on the terminal now.
void Present();

// Scrolling, save and restore.
void ScrollUp(int top, int left, int bottom, int right, int lines);
void ScrollDown(int top, int left, int bottom, int right, int lines);
void ScrSave(ScreenBuffer& buffer, int page, int direct);
void ScrRest(const ScreenBuffer& buffer, int page, int direct);

// Sound.
void Beep();
// frequency in hertz, duration in clock ticks of 1/18.2 s.
void Sound(double frequency, double ticks);
// A paced wait in milliseconds.
void PauseMs(double ms);
// The two-tone refusal of the field editor and the menus.
void RefusalSound();

// The mouse driver call: services 0 to 6 and 10. present 0 skips the call.
void MouseCall(int& ax, int& bx, int& cx, int& dx, int present);

// Keys read since the last call that a child program should get instead
// (used while a child program owns the terminal).
std::vector<InputEvent> TakeRawEvents();
void SetRawInputMode(bool raw);

}  // namespace zob
