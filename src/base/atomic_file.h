// Files are replaced whole: written to a temporary file in the same
// directory, flushed to disk, and renamed over the old one, so a crash or a
// full disk leaves either the old file or the new one.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace zob {

// Why a file was not written: a message naming the file and the error.
// Nothing when the write succeeded.
using WriteError = std::optional<std::string>;

// `mode` is used for a new file; an existing regular file keeps its own
// permissions (and owner, when the process may set it). A link at path is
// replaced, never followed: the new file takes nothing from its target.
[[nodiscard]] WriteError WriteFileAtomic(const std::string& path, std::string_view data,
                                         unsigned mode = 0644);
// The same, with mode and the process's owner whatever was there before.
[[nodiscard]] WriteError WriteNewFileAtomic(const std::string& path, std::string_view data, unsigned mode);

// A file of the user's own, read whole: opened without following a link, a
// regular file owned by the user running the program, at most maxBytes
// long. text is missing when there is no such file (missing stays true when
// there is nothing at all at path) or it was refused (refusal says why).
struct OwnFile {
  std::optional<std::string> text;
  bool missing = false;
  std::string refusal;
};
OwnFile ReadOwnFile(const std::string& path, size_t maxBytes);

// Appends data to a file of the user's own at path, made with mode 0600 when
// there is none. Refused: a link at path, anything but a regular file, a
// file of another owner. Every byte is written or the error says why.
[[nodiscard]] WriteError AppendToOwnFile(const std::string& path, std::string_view data);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

bool FileExists(const std::string& path);
// A regular file (not a link) owned by the user running the program.
bool IsOwnRegularFile(const std::string& path);

}  // namespace zob
