// The platform below the console: the terminal (or a test script) that stands
// in for the PC's text memory, keyboard, mouse driver, speaker and timer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "console/cell.h"
#include "console/key.h"

namespace zob {

// A key as the user typed it. `pc` is the key that ReadKey returns (empty
// for keys the PC has no code for). The other fields describe the key for
// forwarding to a child program's terminal.
struct KeyInput {
  Key pc;
  enum Special : uint8_t {
    None,
    Enter,
    Tab,
    Backspace,
    Escape,
    Up,
    Down,
    Left,
    Right,
    Insert,
    Delete,
    Home,
    End,
    PageUp,
    PageDown,
    Function
  } special = None;
  uint32_t codepoint = 0;  // Unicode of a plain key when special == None
  int function = 0;        // 1..12 for Function
  bool shift = false, alt = false, ctrl = false;
};

struct MouseInput {
  int x = 0, y = 0;  // 0-based cell column and row
  int button = 0;    // 0 left, 1 right, 2 middle
  enum Kind : uint8_t { Press, Release, Motion, WheelUp, WheelDown } kind = Motion;
};

struct InputEvent {
  enum Type : uint8_t { Key, Mouse, Resize } type = Key;
  KeyInput key;
  MouseInput mouse;
};

// What the program does while it takes input, for a test that watches it
// (console/idle_marks.h): waiting for the user, working on something that
// will change the screen (folders being measured), or running a child
// program that has the screen.
enum class Activity { kWaiting, kWorking, kChildProgram };

class Backend {
 public:
  virtual ~Backend() = default;
  // Appends the input that is waiting, blocking up to timeoutMs for the
  // first event when none is (0: do not block).
  virtual void Poll(int timeoutMs, std::vector<InputEvent>& out) = 0;
  // Shows the cells and the cursor. Cheap when little changed.
  virtual void Present(const Screen& screen, const CursorState& cursor) = 0;
  virtual void Bell() = 0;
  // A tone of hz for ms milliseconds; returns when it is over.
  virtual void Tone(double hz, double ms) = 0;
  // A paced wait of ms milliseconds (window explosion, chirps).
  virtual void Pause(double ms) = 0;
  // True when the terminal reports mouse events.
  virtual bool MouseAvailable() = 0;
  // True when tones sound (a speaker, as on a Linux console). Without one,
  // the tones that refuse something ring the bell instead.
  virtual bool HasSpeaker() { return false; }
  // Number of colours the display shows (8 or more means colour).
  virtual int Colours() = 0;
  // Ends mouse and keypad modes and the alternate screen for a while (a
  // child program, a suspend) and takes them up again; a full repaint
  // follows Resume.
  virtual void Suspend() {}
  // A descriptor that becomes readable when input is waiting (-1: none), so
  // that a caller that also waits on a child program can wait on both.
  virtual int InputFd() { return -1; }
  // A descriptor that becomes readable when the terminal changed size or
  // the program was continued (-1: none); Poll then reports it.
  virtual int WakeFd() { return -1; }
  virtual void Resume() {}
  virtual void SetActivity(Activity) {}
};

// A backend that shows nothing and reads nothing: no keys, no sound, no
// mouse, a colour display.
class SilentBackend : public Backend {
 public:
  void Poll(int, std::vector<InputEvent>&) override {}
  void Present(const Screen&, const CursorState&) override {}
  void Bell() override {}
  void Tone(double, double) override {}
  void Pause(double) override {}
  bool MouseAvailable() override { return false; }
  int Colours() override { return 16; }
};

}  // namespace zob
