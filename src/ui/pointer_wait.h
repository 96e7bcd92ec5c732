// Waiting for a key or a mouse click in the toolkit's dialogs.
#pragma once
#include "console/console.h"

namespace zob {

struct KeyOrClick {
  Key key;               // empty when none was typed
  bool clicked = false;  // a mouse button went down
  int x = 0, y = 0;      // where, in the mouse driver's units (8 per cell)
};

// Forgets the presses and releases counted so far, so that a click made
// before a dialog opened is not taken as an answer to it.
void ForgetClicks(int present);

// Polls the mouse state and the keyboard until a key arrives or a button is
// down; a held button is waited for until it is let go. A click whose
// press and release arrived together is found through the driver's counts.
KeyOrClick WaitKeyOrClick(int present);

}  // namespace zob
