// Files are replaced whole: written to a temporary file in the same
// directory, flushed to disk, and renamed over the old one, so a crash or a
// full disk leaves either the old file or the new one.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zob {

// Why a file was not written: a message naming the file and the error.
// Nothing when the write succeeded.
using WriteError = std::optional<std::string>;

// `mode` is used for a new file; an existing file keeps its own permissions
// (and owner, when the process may set it).
[[nodiscard]] WriteError WriteFileAtomic(const std::string& path, std::string_view data,
                                         unsigned mode = 0644);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

bool FileExists(const std::string& path);

}  // namespace zob
