// The platform for runs with nobody there (cron, a timer): no terminal, no
// keys, no sounds. The cells are kept in memory as always, so the screens of
// the programs the run starts are read exactly as on a terminal.
#pragma once
#include <memory>
#include <stdexcept>

#include "console/backend.h"

namespace zob {

// Thrown when the program waits for an answer (a message box, an Ok): with
// nobody there it would wait for ever. The screen then shows the question.
struct NobodyToAnswer : std::runtime_error {
  NobodyToAnswer() : std::runtime_error("a message waits for an answer, and nobody is there") {}
};

std::shared_ptr<Backend> MakeHeadlessBackend();

}  // namespace zob
