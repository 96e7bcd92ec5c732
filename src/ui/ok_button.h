// The Ok button that ends a message screen.
#pragma once
#include "console/console.h"

namespace zob {

// The Ok button at row, col - 3 to col + 2; returns on Enter, Esc or a click.
void WaitForOk(Console& con, int row, int col);

}  // namespace zob
