// Waiting for a key or a mouse click in the toolkit's dialogs and on the
// main screen's action bar.
#pragma once
#include <functional>
#include <optional>

#include "console/console.h"

namespace zob {

struct KeyOrClick {
  Key key;                       // empty when none was typed
  std::optional<CellPos> click;  // where a mouse button went down
};

// Polls the mouse state and the keyboard until a key arrives or a button
// is pressed. The left button counts while it is held, and is then waited
// for until it is let go; a left click whose press and release arrived
// together is found through its release count. The other buttons count once
// per press, at once. The clicks counted meanwhile are forgotten. A key typed
// together with a click comes back with it. `between`, when given, runs
// before each look at the keyboard (the caller's own updates of the screen).
KeyOrClick WaitKeyOrClick(Console& con, const Mouse& mouse, const std::function<void()>& between = {});

}  // namespace zob
