/*
 * Plays a queued script back to the program one step per poll, on a simulated clock. Key, Type and
 * the mouse calls all end in Event, which puts a step at the back of script_, while Idle queues
 * steps that deliver nothing; Poll takes steps from the front. Time moves in Poll only when a
 * waiting poll finds nothing, by the whole timeout. Once the script is empty, waiting polls are
 * counted until ScriptExhausted is thrown.
 */
#include "support/scripted_backend.h"

#include "console/clock.h"
#include "console/console.h"

namespace zob {

ScriptedBackend& ScriptedBackend::Key(zob::Key key) {
  InputEvent e;
  e.type = InputEvent::Key;
  e.key.pc = key;
  const Modifiers mods = key.modifiers();
  e.key.shift = mods.shift;
  e.key.alt = mods.alt;
  e.key.ctrl = mods.ctrl;
  e.key.codepoint = key.character();
  return Event(e);
}

ScriptedBackend& ScriptedBackend::Type(const std::string& text) {
  for (char c : text) Key(zob::Key::Char(c));
  return *this;
}

static InputEvent MouseEvent(int row, int col, int button, MouseInput::Kind kind) {
  InputEvent e;
  e.type = InputEvent::Mouse;
  // Callers count rows and columns from 1, reports from 0: row 1, column 1 becomes x 0, y 0.
  e.mouse.x = col - 1;
  e.mouse.y = row - 1;
  e.mouse.button = button;
  e.mouse.kind = kind;
  return e;
}

ScriptedBackend& ScriptedBackend::Press(int row, int col, int button) {
  return Event(MouseEvent(row, col, button, MouseInput::Press));
}
ScriptedBackend& ScriptedBackend::Release(int row, int col, int button) {
  return Event(MouseEvent(row, col, button, MouseInput::Release));
}
ScriptedBackend& ScriptedBackend::Move(int row, int col) {
  return Event(MouseEvent(row, col, 3, MouseInput::Motion));
}
ScriptedBackend& ScriptedBackend::Click(int row, int col, int button) {
  Press(row, col, button);
  return Release(row, col, button);
}

ScriptedBackend& ScriptedBackend::Idle(int n) {
  for (int i = 0; i < n; ++i) script_.push_back(Step{true, {}});
  return *this;
}

ScriptedBackend& ScriptedBackend::Event(const InputEvent& e) {
  script_.push_back(Step{false, e});
  return *this;
}

void ScriptedBackend::Poll(int timeoutMs, std::vector<InputEvent>& out) {
  // One step per poll, so that loops see every intermediate state.
  if (!script_.empty()) {
    Step s = script_.front();
    if (s.idle) {
      if (timeoutMs == 0) return;  // an idle step is used up by a waiting poll
      script_.pop_front();
      now += timeoutMs / 1000.0;
      return;
    }
    script_.pop_front();
    // Only waiting polls since the last event count towards the limit.
    emptyPolls_ = 0;
    out.push_back(s.event);
    return;
  }
  if (timeoutMs > 0) {
    now += timeoutMs / 1000.0;
    // With the default limit of 500, the 501st such poll throws.
    if (++emptyPolls_ > maxEmptyPolls) throw ScriptExhausted();
  }
}

void FollowSimulatedClock(Console& con, const std::shared_ptr<ScriptedBackend>& backend) {
  ScriptedBackend* raw = backend.get();
  std::weak_ptr<ScriptedBackend> weak = backend;
  // The weak pointer lets the clock outlive the backend without keeping it alive; raw is read only
  // while the backend still exists.
  con.clock().SetMonotonicSource([weak, raw]() { return weak.expired() ? 0.0 : raw->now; });
}

Console& TestConsole() {
  static Console console;
  return console;
}

}  // namespace zob
