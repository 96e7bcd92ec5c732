/*
 * Writes and reads the table of frame sizes that ends a zstd archive in the seekable format, and
 * uses it to find the frame holding an offset of the uncompressed tar. FormatSeekTable lays out
 * header, entries and footer; reading starts from the footer, whose frame count tells how far back
 * the table begins. ReadSeekTable returns nothing when the bytes do not form a consistent table,
 * and throws TapeError when fstat or pread fails.
 */
#include "tape/format/seek_table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "base/unique_fd.h"
#include "tape/format/error.h"

namespace zobtape {
namespace {

constexpr uint32_t kSkippableMagic = 0x184D2A5E;
constexpr uint32_t kSeekableMagic = 0x8F92EAB1;
constexpr size_t kFrameHeaderBytes = 8;  // skippable magic and frame size
constexpr size_t kEntryBytes = 8;        // no per-frame checksums

void PutLe32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// The caller must make sure that four bytes exist from at on. The cast to unsigned char keeps a
// byte of 0x80 or more from being sign-extended over the others.
uint32_t GetLe32(std::string_view in, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + static_cast<size_t>(i)]);
  return v;
}

}  // namespace

std::string FormatSeekTable(const std::vector<FrameSizes>& frames) {
  std::string out;
  PutLe32(out, kSkippableMagic);
  // The frame size leaves out the 8 header bytes: two frames give 2 * 8 + 9 = 25, in a table of 33
  // bytes.
  PutLe32(out, static_cast<uint32_t>(frames.size() * kEntryBytes + kSeekFooterBytes));
  for (const FrameSizes& f : frames) {
    PutLe32(out, f.compressed);
    PutLe32(out, f.decompressed);
  }
  PutLe32(out, static_cast<uint32_t>(frames.size()));
  out += '\0';  // descriptor: no checksums
  PutLe32(out, kSeekableMagic);
  return out;
}

std::optional<uint64_t> SeekTableBytes(std::string_view footer) {
  if (footer.size() != kSeekFooterBytes || GetLe32(footer, 5) != kSeekableMagic) return std::nullopt;
  // Reserved bits set, or checksums (which zob-tape never writes), are a
  // table it cannot read.
  if (static_cast<unsigned char>(footer[4]) != 0) return std::nullopt;
  // The count is widened to 64 bits before multiplying, so even the largest one cannot wrap round
  // to a small, plausible length.
  return kFrameHeaderBytes + uint64_t{GetLe32(footer, 0)} * kEntryBytes + kSeekFooterBytes;
}

std::optional<std::vector<FrameSizes>> ParseSeekTable(std::string_view table) {
  // Without this check the subtraction in the next line could wrap below zero.
  if (table.size() < kFrameHeaderBytes + kSeekFooterBytes) return std::nullopt;
  auto bytes = SeekTableBytes(table.substr(table.size() - kSeekFooterBytes));
  if (!bytes || *bytes != table.size()) return std::nullopt;
  if (GetLe32(table, 0) != kSkippableMagic || GetLe32(table, 4) != table.size() - kFrameHeaderBytes)
    return std::nullopt;
  std::vector<FrameSizes> frames;
  // With 33 bytes, entries are read at 8 and 16; at 24 the footer begins and the loop ends.
  for (size_t at = kFrameHeaderBytes; at + kSeekFooterBytes < table.size(); at += kEntryBytes) {
    FrameSizes f{GetLe32(table, at), GetLe32(table, at + 4)};
    // A crafted table must not make a reader take gigabytes for a frame.
    if (f.decompressed > kFrameBytes || f.compressed > kMaxCompressedFrameBytes) return std::nullopt;
    frames.push_back(f);
  }
  return frames;
}

// Keeps running sums of both sizes. For frames of 100 and 50 uncompressed bytes, offset 120 gives
// frame 1, which starts at 100; offset 150 lies past the end and gives nothing.
std::optional<FrameAt> FrameHolding(const std::vector<FrameSizes>& frames, uint64_t tarOffset) {
  FrameAt at;
  for (; at.frame < frames.size(); ++at.frame) {
    const FrameSizes& f = frames[at.frame];
    if (tarOffset < at.tarOffset + f.decompressed) return at;
    at.compressedOffset += f.compressed;
    at.tarOffset += f.decompressed;
  }
  return std::nullopt;
}

namespace {
// pread may return fewer bytes than asked, so it is repeated from where it stopped. False means
// the file ended before n bytes.
bool ReadAt(int fd, std::string& into, uint64_t offset, size_t n) {
  into.resize(n);
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, into.data() + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throw TapeError(zob::ErrnoMessage("cannot read the archive"));
    if (r == 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}
}  // namespace

std::optional<std::vector<FrameSizes>> ReadSeekTable(int fd, std::optional<uint64_t> end) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw TapeError(zob::ErrnoMessage("cannot read the archive"));
  const uint64_t size = std::min(static_cast<uint64_t>(st.st_size), end.value_or(UINT64_MAX));
  if (size < kSeekFooterBytes) return std::nullopt;
  std::string footer, table;
  if (!ReadAt(fd, footer, size - kSeekFooterBytes, kSeekFooterBytes)) return std::nullopt;
  auto bytes = SeekTableBytes(footer);
  // Checked before the table is read: a length above size would make the offset below wrap, and
  // the cap limits what a garbled count can allocate.
  if (!bytes || *bytes > size || *bytes > kMaxSeekTableBytes) return std::nullopt;
  if (!ReadAt(fd, table, size - *bytes, static_cast<size_t>(*bytes))) return std::nullopt;
  auto frames = ParseSeekTable(table);
  if (!frames) return std::nullopt;
  // Frames and table must fill the archive exactly, or the offsets summed by FrameHolding would be
  // wrong: frames of 1,000 and 500 bytes with a table of 33 need a size of 1,533.
  uint64_t sum = *bytes;
  for (const FrameSizes& f : *frames) sum += f.compressed;
  if (sum != size) return std::nullopt;
  return frames;
}

}  // namespace zobtape
