#include "tape/io/member_lookup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "tape/format/index.h"
#include "tape/format/listing.h"
#include "tape/io/checked_folder.h"
#include "tape/io/index_file.h"
#include "tape/io/member_frames.h"

namespace zobtape {
namespace {

constexpr size_t kChunk = 1 << 16;        // enough for the header
constexpr size_t kSearchBytes = 4 << 20;  // searched at a time
constexpr size_t kMaxHeaderLines = 64;

class File {
 public:
  explicit File(const std::string& path) : fd_(OpenMediaFile(path)) {}
  bool Open() const { return static_cast<bool>(fd_); }
  // Up to n bytes into at; 0 at the end or on an error.
  size_t Read(char* at, size_t n) {
    ssize_t got;
    do {
      got = ::read(fd_.Get(), at, n);
    } while (got < 0 && errno == EINTR);
    return got > 0 ? static_cast<size_t>(got) : 0;
  }
  // Appends up to kChunk bytes; false at the end or on an error.
  bool ReadMore(std::string& into) {
    const size_t had = into.size();
    into.resize(had + kChunk);
    ssize_t n;
    do {
      n = ::read(fd_.Get(), into.data() + had, kChunk);
    } while (n < 0 && errno == EINTR);
    into.resize(had + static_cast<size_t>(n > 0 ? n : 0));
    return n > 0;
  }

 private:
  zob::UniqueFd fd_;
};

// The header's lines, taken off the front of buffer; its format, or
// nothing when it is damaged.
std::optional<int> TakeHeader(File& in, std::string& buffer) {
  while (true) {
    size_t at = 0;
    std::vector<std::string_view> lines;
    while (lines.size() < kMaxHeaderLines) {
      size_t nl = buffer.find('\n', at);
      if (nl == std::string::npos) break;
      lines.emplace_back(buffer.data() + at, nl - at);
      at = nl + 1;
      if (lines.back().starts_with("members ")) {
        size_t next = 0;
        auto head = ParseIndexHead(lines, next);
        if (!head || next != lines.size()) return std::nullopt;
        buffer.erase(0, at);
        return head->format;
      }
    }
    if (lines.size() >= kMaxHeaderLines || !in.ReadMore(buffer)) return std::nullopt;
  }
}

// The line of lines that ends in needle (TAB name LF), needle's LF left
// out; nothing when none does. memmem, not find: a tab starts every field,
// and find stops at each.
std::optional<std::string_view> LineEndingIn(std::string_view lines, const std::string& needle) {
  const void* found = ::memmem(lines.data(), lines.size(), needle.data(), needle.size());
  if (!found) return std::nullopt;
  const size_t hit = static_cast<size_t>(static_cast<const char*>(found) - lines.data());
  const size_t start = lines.rfind('\n', hit);
  const size_t from = start == std::string_view::npos ? 0 : start + 1;
  return lines.substr(from, hit + needle.size() - 1 - from);
}

// In a list in frames, the frames whose filter may hold the name are
// opened in order (each checked against its digest) and searched as the
// lines of an older list are; a damaged frame ends the search.
std::optional<Member> FindFramedMember(const ListFile& list, const std::string& name) {
  const std::string needle = "\t" + name + "\n";
  const auto& frames = list.Frames();
  for (size_t k = 0; k < frames.size(); ++k) {
    if (!NameFilter(frames[k].filter).MayHold(name)) continue;
    auto lines = list.FrameLines(k);
    if (!lines) return std::nullopt;
    if (auto line = LineEndingIn(*lines, needle)) return ParseIndexMember(*line, list.Head()->format);
  }
  return std::nullopt;
}

// In an older list, read a few MiB at a time after its header (whose
// bytes past it buffer holds): names are the last field of a member's
// line, and no other field starts as a name does ("./"), so the first line
// ending in TAB name LF is the first member of that name.
std::optional<Member> FindPlainMember(File& in, std::string buffer, int format, const std::string& name) {
  const std::string needle = "\t" + name + "\n";
  std::string chunk = std::move(buffer);
  size_t filled = chunk.size();
  chunk.resize(std::max(filled, kSearchBytes));
  while (true) {
    const std::string_view held(chunk.data(), filled);
    const size_t complete = held.rfind('\n');
    if (complete != std::string_view::npos) {
      if (auto line = LineEndingIn(held.substr(0, complete + 1), needle))
        return ParseIndexMember(*line, format);
      // The line not yet ended goes to the front.
      std::memmove(chunk.data(), chunk.data() + complete + 1, filled - complete - 1);
      filled -= complete + 1;
    }
    if (filled == chunk.size()) return std::nullopt;  // a line longer than any member's
    const size_t got = in.Read(chunk.data() + filled, chunk.size() - filled);
    if (got == 0) return std::nullopt;
    filled += got;
  }
}

}  // namespace

std::optional<Member> FindListedMember(const std::string& indexFile, const std::string& name) {
  if (name.empty()) return std::nullopt;
  {
    ListFile list(indexFile);
    if (!list.Open() || !list.Head()) return std::nullopt;
    if (list.Head()->framed) return FindFramedMember(list, name);
  }
  File in(indexFile);
  if (!in.Open()) return std::nullopt;
  std::string buffer;
  auto format = TakeHeader(in, buffer);
  if (!format || *format < 2) return std::nullopt;
  return FindPlainMember(in, std::move(buffer), *format, name);
}

}  // namespace zobtape
