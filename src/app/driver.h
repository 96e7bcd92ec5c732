#pragma once

namespace zob {

// The program's main flow, from start to the exit code.
int RunProgram();

}  // namespace zob
