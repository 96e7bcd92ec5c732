// The Ok button that ends a message screen.
#pragma once

namespace zob {

// The Ok button at row, col - 3 to col + 2; returns on Enter, Esc or a click.
void WaitForOk(int row, int col);

}  // namespace zob
