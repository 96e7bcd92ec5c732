// The set-up values, kept in a marked 43-character block inside the
// program's own executable.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace zob {

constexpr int kConfigLength = 43;
// The block as built into this program.
std::string BuiltInConfig();

void ReadConfiguration();

struct RunState;

// What a save of the set-up came to.
struct ConfigSave {
  enum Result {
    kSaved,
    kNotSaved,             // message says why; nothing was changed
    kNoBlockInExecutable,  // the zob found is not this program
    kLengthsDiffer,        // the new block would not fit (a set-up value out of range)
  };
  Result result = kSaved;
  std::string message;
  bool beep = false;      // the note comes with a beep
  std::string newText;    // kLengthsDiffer: the block that did not fit
};

// Writes the set-up values of the run state into the block of the running
// zob executable, or, when that cannot be opened, of the zob found along
// PATH (the file replaced whole); on success the run state holds the new
// block.
ConfigSave WriteConfiguration(RunState& rs);

// The file a save patches is the running program's own executable, named
// once at start (symbolic links followed); only when no such file is named,
// or it can no longer be opened, does the save look for zob along PATH.
void SetOwnExecutable(const std::string& path);
// The running executable's file, from /proc/self/exe; empty when unknown.
std::string ResolveOwnExecutable();

// First position of key in the file, searching 4096-byte buffers that
// overlap by key length; nothing when absent. Throws FatalError on a read
// error.
std::optional<int64_t> FindBlockInFile(const std::string& path, const std::string& key);

}  // namespace zob
