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
void SaveConfiguration();

// First position of key in the file, searching 4096-byte buffers that
// overlap by key length; nothing when absent. Throws FatalError on a read
// error.
std::optional<int64_t> FindBlockInFile(const std::string& path, const std::string& key);

}  // namespace zob
