#include "tape/format/member_extent.h"

#include <algorithm>
#include <optional>

namespace zobtape {
namespace {

// No header of a member is this large; a size beyond it is a garbled one.
constexpr uint64_t kMaxHeaderData = 1 << 20;
// pax, long name, long link and the real header, with room to spare.
constexpr int kMaxHeaders = 8;
constexpr size_t kNameField = 100;

uint64_t Blocks(uint64_t bytes) { return (bytes + kTarBlock - 1) / kTarBlock; }

std::string_view Field(std::string_view header, size_t at, size_t size) { return header.substr(at, size); }

// Up to its first NUL.
std::string_view CString(std::string_view field) { return field.substr(0, field.find('\0')); }

bool ChecksumMatches(std::string_view header) {
  uint64_t recorded = 0;
  if (!ParseTarNumber(Field(header, 148, 8), recorded)) return false;
  uint64_t sum = 0;
  for (size_t i = 0; i < kTarBlock; ++i)
    sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
  return sum == recorded;
}

bool AllZero(std::string_view block) {
  return std::all_of(block.begin(), block.end(), [](char c) { return c == '\0'; });
}

// What the pax extended headers before a member say about it.
struct PaxRecords {
  std::optional<std::string> path, sparseName;
  std::optional<uint64_t> size, sparseSize;
};

// "LEN key=value\n" records; false when one does not parse.
bool ReadPaxRecords(std::string_view data, PaxRecords& into) {
  while (!data.empty()) {
    size_t sp = data.find(' ');
    uint64_t len = 0;
    if (sp == std::string_view::npos || sp == 0) return false;
    for (char c : data.substr(0, sp)) {
      if (c < '0' || c > '9' || len > kMaxHeaderData) return false;
      len = len * 10 + static_cast<uint64_t>(c - '0');
    }
    if (len <= sp + 1 || len > data.size() || data[len - 1] != '\n') return false;
    std::string_view record = data.substr(sp + 1, len - sp - 2);
    size_t eq = record.find('=');
    if (eq == std::string_view::npos) return false;
    std::string_view key = record.substr(0, eq), value = record.substr(eq + 1);
    auto number = [&](std::optional<uint64_t>& n) {
      uint64_t v = 0;
      for (char c : value) {
        if (c < '0' || c > '9' || v > (uint64_t{1} << 60)) return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
      }
      if (value.empty()) return false;
      n = v;
      return true;
    };
    if (key == "path")
      into.path = std::string(value);
    else if (key == "GNU.sparse.name")
      into.sparseName = std::string(value);
    else if (key == "size" && !number(into.size))
      return false;
    else if ((key == "GNU.sparse.realsize" || key == "GNU.sparse.size") && !number(into.sparseSize))
      return false;
    data.remove_prefix(len);
  }
  return true;
}

// The letter a listing shows for a header's type; 0 for a type that is no
// member of its own.
char ListingType(char typeflag) {
  switch (typeflag) {
    case '0':
    case '\0':
    case '7':
    case 'S': return '-';
    case '1': return 'h';
    case '2': return 'l';
    case '3': return 'c';
    case '4': return 'b';
    case '5':
    case 'D': return 'd';
    case '6': return 'p';
    default: return 0;
  }
}

ExtentParse Need(uint64_t bytes) {
  ExtentParse p;
  p.kind = ExtentParse::Kind::kNeedMore;
  p.needBytes = bytes;
  return p;
}

ExtentParse Not(std::string why) {
  ExtentParse p;
  p.why = std::move(why);
  return p;
}

// The extension blocks of an old GNU sparse header: each says in its last
// byte but seven whether another one follows.
std::optional<ExtentParse> SkipSparseExtensions(std::string_view bytes, std::string_view header,
                                                uint64_t& at) {
  bool more = header[482] != '\0';
  while (more) {
    if (bytes.size() < at + kTarBlock) return Need(at + kTarBlock);
    more = bytes[at + 504] != '\0';
    at += kTarBlock;
    if (at > kMaxHeaderData) return Not("its sparse map is too long");
  }
  return std::nullopt;
}

// What a header block says of itself, once its checks passed.
struct HeaderBlock {
  bool gnu = false;  // GNU's magic, not POSIX's
  uint64_t size = 0;
  char typeflag = 0;
};

// The checks every header block must pass.
std::optional<ExtentParse> ReadHeaderBlock(std::string_view header, HeaderBlock& h) {
  if (AllZero(header)) return Not("the end of the archive is there");
  const std::string_view magic = Field(header, 257, 8);
  h.gnu = magic == std::string_view("ustar  \0", 8);
  if (!h.gnu && magic.substr(0, 6) != std::string_view("ustar\0", 6)) return Not("there is no tar header");
  if (!ChecksumMatches(header)) return Not("the tar header there is damaged");
  if (!ParseTarNumber(Field(header, 124, 12), h.size)) return Not("the tar header there is damaged");
  h.typeflag = header[156];
  return std::nullopt;
}

// A pax header, global or not, or a GNU long name or long link: a header
// that belongs to the member after it.
bool IsExtension(char typeflag) {
  return typeflag == 'x' || typeflag == 'g' || typeflag == 'L' || typeflag == 'K';
}

// What the extension headers before a member said.
struct Extensions {
  PaxRecords pax;
  std::optional<std::string> longName;
  bool longLink = false;
};

// The data of the extension header at, taken into ext; at moves past it.
std::optional<ExtentParse> ReadExtension(std::string_view bytes, const HeaderBlock& h, uint64_t& at,
                                         Extensions& ext) {
  const uint64_t dataAt = at + kTarBlock;
  if (h.size > kMaxHeaderData) return Not("an extended header there is too large");
  if (bytes.size() < dataAt + h.size) return Need(dataAt + h.size);
  std::string_view data = bytes.substr(dataAt, h.size);
  if (h.typeflag == 'x' && !ReadPaxRecords(data, ext.pax)) return Not("an extended header there is damaged");
  if (h.typeflag == 'L') ext.longName = std::string(CString(data));
  if (h.typeflag == 'K') ext.longLink = true;
  at = dataAt + Blocks(h.size) * kTarBlock;
  return std::nullopt;
}

// The member's name: from its pax header, its long name, or its header's
// name (and prefix).
std::string MemberName(std::string_view header, bool gnu, const Extensions& ext) {
  if (ext.pax.sparseName) return *ext.pax.sparseName;
  if (ext.pax.path) return *ext.pax.path;
  if (ext.longName) return *ext.longName;
  std::string name(CString(Field(header, 0, kNameField)));
  std::string_view prefix = gnu ? std::string_view{} : CString(Field(header, 345, 155));
  return prefix.empty() ? name : std::string(prefix) + "/" + name;
}

// The member whose real header is at, after its extensions.
ExtentParse TheMember(std::string_view bytes, std::string_view header, const HeaderBlock& h, uint64_t at,
                      const Extensions& ext) {
  MemberExtent e;
  e.type = ListingType(h.typeflag);
  if (e.type == 0) return Not(std::string("a member of an unknown type (") + h.typeflag + ") is there");
  // GNU tar writes a long name or link record before every name that
  // fills its field: a full field without one means the record was not
  // read, and the name is cut.
  if (h.gnu && ((!ext.longName && CString(Field(header, 0, kNameField)).size() == kNameField) ||
                (!ext.longLink && CString(Field(header, 157, kNameField)).size() == kNameField)))
    return Not("the member there starts before the place recorded");
  e.path = MemberName(header, h.gnu, ext);
  const uint64_t stored = ext.pax.size.value_or(h.size);
  e.size = ext.pax.sparseSize.value_or(stored);
  uint64_t end = at + kTarBlock;
  if (h.typeflag == 'S') {
    if (!ParseTarNumber(Field(header, 483, 12), e.size)) return Not("the tar header there is damaged");
    if (auto stop = SkipSparseExtensions(bytes, header, end)) return *stop;
  }
  if (stored > (uint64_t{1} << 62)) return Not("the tar header there is damaged");
  e.bytes = end + Blocks(stored) * kTarBlock;
  ExtentParse p;
  p.kind = ExtentParse::Kind::kFound;
  p.extent = std::move(e);
  return p;
}

}  // namespace

bool ParseTarNumber(std::string_view field, uint64_t& out) {
  if (!field.empty() && (static_cast<unsigned char>(field[0]) & 0x80)) {
    // base-256, big-endian; a negative number is no size
    if (static_cast<unsigned char>(field[0]) & 0x40) return false;
    uint64_t v = static_cast<unsigned char>(field[0]) & 0x3f;
    for (size_t i = 1; i < field.size(); ++i) {
      if (v >> 55) return false;
      v = (v << 8) | static_cast<unsigned char>(field[i]);
    }
    out = v;
    return true;
  }
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\0')) ++i;
  uint64_t v = 0;
  size_t digits = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i, ++digits)
    v = v * 8 + static_cast<uint64_t>(field[i] - '0');
  for (; i < field.size(); ++i)
    if (field[i] != ' ' && field[i] != '\0') return false;
  if (digits == 0) return false;
  out = v;
  return true;
}

ExtentParse ParseMemberExtent(std::string_view bytes) {
  Extensions ext;
  uint64_t at = 0;
  for (int n = 0; n < kMaxHeaders; ++n) {
    if (bytes.size() < at + kTarBlock) return Need(at + kTarBlock);
    const std::string_view header = bytes.substr(at, kTarBlock);
    HeaderBlock h;
    if (auto stop = ReadHeaderBlock(header, h)) return *stop;
    if (!IsExtension(h.typeflag)) return TheMember(bytes, header, h, at, ext);
    if (auto stop = ReadExtension(bytes, h, at, ext)) return *stop;
  }
  return Not("too many extended headers are there");
}

}  // namespace zobtape
