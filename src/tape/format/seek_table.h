// The table of frames at the end of a compressed archive. A compressed
// archive is a run of independent zstd frames, each holding kFrameBytes of
// the tar stream (the last one less), followed by this table in a zstd
// skippable frame (the layout zstd's seekable format gives it: per frame
// its compressed and decompressed size as 32-bit little-endian numbers,
// then the number of frames, a descriptor byte and the magic 0x8F92EAB1).
// Any zstd decoder reads the archive as one stream and skips the table;
// zob-tape reads the table to start decompressing at the frame that holds
// a member, without reading what comes before.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zobtape {

inline constexpr uint64_t kFrameBytes = 4 * 1048576;  // of the tar stream, per frame
inline constexpr size_t kSeekFooterBytes = 9;
// What a frame of kFrameBytes can take compressed: above zstd's bound.
inline constexpr uint64_t kMaxCompressedFrameBytes = kFrameBytes + kFrameBytes / 128 + 65536;
// The table of 8 million frames (32 TiB of tar): none is larger.
inline constexpr uint64_t kMaxSeekTableBytes = uint64_t{64} << 20;

struct FrameSizes {
  uint32_t compressed = 0;
  uint32_t decompressed = 0;
  bool operator==(const FrameSizes&) const = default;
};

// The whole skippable frame, to be written after the last frame.
std::string FormatSeekTable(const std::vector<FrameSizes>& frames);

// From the last kSeekFooterBytes of a file: how many bytes the whole
// table takes at its end; nothing when the file ends in no table.
std::optional<uint64_t> SeekTableBytes(std::string_view footer);

// The frames of a table (all of its bytes, as FormatSeekTable made them);
// nothing when it is damaged or claims a frame larger than a back-up
// writes.
std::optional<std::vector<FrameSizes>> ParseSeekTable(std::string_view table);

// Where a frame starts in the file and in the tar stream.
struct FrameAt {
  size_t frame = 0;
  uint64_t compressedOffset = 0;
  uint64_t tarOffset = 0;
};

// The frame holding a byte of the tar stream; nothing past the end.
std::optional<FrameAt> FrameHolding(const std::vector<FrameSizes>& frames, uint64_t tarOffset);

// Reads the table at the end of an open file (or of its first `end` bytes,
// the archive's as recorded, when bytes were added after it); nothing when
// it has none, it is damaged, or its frames and itself do not make up the
// file. Throws TapeError when the file cannot be read.
std::optional<std::vector<FrameSizes>> ReadSeekTable(int fd, std::optional<uint64_t> end = std::nullopt);

}  // namespace zobtape
