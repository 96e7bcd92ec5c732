// The set-up block inside the zob executable: read from the program's own
// data at start, written into the executable file by a save of the set-up.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "model/config_block.h"
#include "model/run_state.h"

namespace zob {

// The block as built into this program.
std::string BuiltInConfig();
// The built-in block's values into the run.
void ReadConfiguration(RunState& rs);

// Writes the set-up values of the run into the block of ownExecutable (the
// running program's file, named once at start, symbolic links followed) or,
// when that is not named or can no longer be opened, of the zob found along
// PATH (the file replaced whole); on success the run holds the new block.
ConfigSave WriteConfiguration(RunState& rs, const std::string& ownExecutable);
// The running executable's file, from /proc/self/exe; empty when unknown.
std::string ResolveOwnExecutable();

// First position of key in the file, searching 4096-byte buffers that
// overlap by key length; nothing when absent. Throws FatalError on a read
// error.
std::optional<int64_t> FindBlockInFile(const std::string& path, const std::string& key);

}  // namespace zob
