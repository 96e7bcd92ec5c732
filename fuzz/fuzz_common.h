// Shared set-up of the fuzz targets: a private working directory and the
// scripted console, so that the readers run as they do in the program.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/scripted_backend.h"
#include "model/run_state.h"
#include "base/atomic_file.h"

namespace zobfuzz {

inline void EnterScratchDir() {
  static bool done = [] {
    char tmpl[] = "/tmp/zob-fuzz-XXXXXX";
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0) std::abort();
    return true;
  }();
  (void)done;
}

inline std::shared_ptr<zob::ScriptedBackend> FreshConsole() {
  auto b = zob::InstallScriptedBackend();
  b->maxEmptyPolls = 2;
  return b;
}

inline void Put(const std::string& path, std::string_view data) {
  if (zob::WriteFileAtomic(path, data)) std::abort();
}

}  // namespace zobfuzz
