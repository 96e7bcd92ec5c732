/*
 * Turns frame records into the binary table of a list file and back, checks a frame's bytes
 * against its record, and keeps the Bloom filter that tells a lookup which frames to open.
 * NameFilter's Add and MayHold walk the same probe sequence, so a name added is always found.
 * ParseFrameTable rejects a damaged table as a whole. The sizes and digest it accepts are what
 * OpenFrame later holds a frame to.
 */
#include "tape/io/member_frames.h"

#include <algorithm>

#include "tape/format/digest.h"
#include "tape/format/error.h"
#include "tape/format/figures.h"
#include "tape/io/zstd_frames.h"

namespace zobtape {
namespace {

constexpr size_t kBitsPerName = 10;
constexpr int kProbes = 7;  // the fewest false hits for ten bits a name
constexpr size_t kShaDigits = 64;
// Four u32s, the digest and the filter's length: 84 bytes before the filter begins.
constexpr size_t kFixedRecordBytes = 4 * 4 + kShaDigits + 4;

// FNV-1a, then mixed (splitmix64's finish) so that names differing in
// their last characters spread over all the bits.
uint64_t NameHash(std::string_view name) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : name) {
    h ^= c;
    h *= 1099511628211ull;
  }
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebull;
  return h ^ (h >> 31);
}

// The probes of a name: h1 + i * h2, over the filter's bits.
template <typename Visit>
bool Probe(std::string_view name, size_t bits, Visit visit) {
  const uint64_t h = NameHash(name);
  // Setting the low bit keeps the step from being zero, which would put all seven probes on one
  // bit. Both halves are below 2^32, so h1 + 6 * h2 cannot overflow. Filters already written
  // depend on this arithmetic and on NameHash: change either and names they hold would be missed.
  const uint64_t h1 = h & 0xffffffffu, h2 = (h >> 32) | 1;
  for (int i = 0; i < kProbes; ++i)
    if (!visit(static_cast<size_t>((h1 + static_cast<uint64_t>(i) * h2) % bits))) return false;
  return true;
}

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// The caller makes sure that four bytes are there. The cast to unsigned char keeps bytes from 0x80
// up from being sign-extended over the higher ones.
uint32_t GetU32(std::string_view at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(static_cast<unsigned char>(at[static_cast<size_t>(i)])) << (8 * i);
  return v;
}

bool IsHex(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

// Rounded up to whole bytes: 3 members need 30 bits, so 4 bytes. No members still gives one byte,
// as a probe is taken modulo the number of bits.
size_t NameFilter::BytesFor(uint64_t members) {
  return static_cast<size_t>(std::max<uint64_t>(1, (members * kBitsPerName + 7) / 8));
}

void NameFilter::Add(std::string_view name) {
  Probe(name, bits_.size() * 8, [&](size_t bit) {
    bits_[bit / 8] = static_cast<char>(static_cast<unsigned char>(bits_[bit / 8]) | (1u << (bit % 8)));
    return true;
  });
}

bool NameFilter::MayHold(std::string_view name) const {
  // Without bits the modulo in Probe would divide by zero.
  if (bits_.empty()) return false;
  return Probe(name, bits_.size() * 8,
               [&](size_t bit) { return (static_cast<unsigned char>(bits_[bit / 8]) >> (bit % 8)) & 1u; });
}

// The digest goes in as it stands, so it must be exactly 64 digits for the length to hold: a
// filter of 125 bytes makes a record of 209.
std::string FormatFrameTable(const std::vector<FrameRecord>& frames) {
  std::string out;
  for (const FrameRecord& f : frames) {
    PutU32(out, static_cast<uint32_t>(kFixedRecordBytes + f.filter.size()));
    PutU32(out, f.members);
    PutU32(out, f.lineBytes);
    PutU32(out, f.frameBytes);
    out += f.sha256;
    PutU32(out, static_cast<uint32_t>(f.filter.size()));
    out += f.filter;
  }
  return out;
}

std::optional<std::vector<FrameRecord>> ParseFrameTable(std::string_view table, uint64_t frames) {
  std::vector<FrameRecord> out;
  // Every record takes more than kFixedRecordBytes: a count beyond what
  // the table can hold is damage, not a reason to reserve.
  if (frames > table.size() / kFixedRecordBytes) return std::nullopt;
  out.reserve(static_cast<size_t>(frames));
  for (uint64_t k = 0; k < frames; ++k) {
    if (table.size() < kFixedRecordBytes) return std::nullopt;
    const size_t length = GetU32(table);
    if (length < kFixedRecordBytes || length > table.size()) return std::nullopt;
    FrameRecord f;
    f.members = GetU32(table.substr(4));
    f.lineBytes = GetU32(table.substr(8));
    f.frameBytes = GetU32(table.substr(12));
    f.sha256 = std::string(table.substr(16, kShaDigits));
    const size_t filter = GetU32(table.substr(16 + kShaDigits));
    // The length was checked above, so the subtraction cannot wrap. Bounding both sizes here means
    // a damaged table cannot make a reader allocate gigabytes for one frame.
    if (filter == 0 || filter > length - kFixedRecordBytes || !IsHex(f.sha256) || f.members == 0 ||
        f.lineBytes > kMaxFrameLineBytes || f.frameBytes == 0 || f.frameBytes > CompressedBound(f.lineBytes))
      return std::nullopt;
    f.filter = std::string(table.substr(kFixedRecordBytes, filter));
    out.push_back(std::move(f));
    table.remove_prefix(length);
  }
  // Bytes left over mean that the header's count and the table disagree.
  if (!table.empty()) return std::nullopt;
  return out;
}

// Frames hold varying numbers of members, so those before k are summed: with 512 in each, k = 2
// gives first = 1,025 and last = 1,536. A k past the table gets no member range.
std::string DescribeFrame(const std::vector<FrameRecord>& frames, size_t k) {
  uint64_t first = 1;
  for (size_t i = 0; i < k && i < frames.size(); ++i) first += frames[i].members;
  std::string out = "frame " + std::to_string(k + 1) + " of " + std::to_string(frames.size());
  if (k < frames.size())
    out += " (members " + WithCommas(first) + " to " + WithCommas(first + frames[k].members - 1) + ")";
  return out;
}

std::optional<std::string> OpenFrame(const FrameRecord& record, std::string_view frame) {
  // The digest is compared first, so altered bytes are refused before they reach the decompressor.
  if (frame.size() != record.frameBytes || Sha256Hex(frame) != record.sha256) return std::nullopt;
  std::string lines;
  try {
    lines = DecompressFrame(frame, record.lineBytes);
  } catch (const TapeError&) {
    return std::nullopt;
  }
  // Since the last line must be ended too, counting line feeds counts whole lines.
  if (lines.empty() || lines.back() != '\n' ||
      static_cast<uint64_t>(std::count(lines.begin(), lines.end(), '\n')) != record.members)
    return std::nullopt;
  return lines;
}

}  // namespace zobtape
