// One frame of a compressed archive in and out of zstd (libzstd). Frames
// are independent, so any number of them can be compressed at once, and a
// restore can start at any of them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zobtape {

inline constexpr int kCompressionLevel = 3;  // zstd's default: fast, and most of the gain

// Throws TapeError when libzstd fails.
std::string CompressFrame(std::string_view tarBytes, int level = kCompressionLevel);
// The same into a buffer the caller keeps from frame to frame, of at least
// CompressedBound(tarBytes.size()) bytes; returns the frame's length.
size_t CompressFrameInto(std::string_view tarBytes, char* out, size_t capacity,
                         int level = kCompressionLevel);
size_t CompressedBound(size_t tarBytes);
// The tar bytes of one whole frame; throws TapeError when the frame is
// damaged or does not hold exactly expectedBytes.
std::string DecompressFrame(std::string_view frame, uint64_t expectedBytes);

}  // namespace zobtape
