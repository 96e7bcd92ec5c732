/*
 * Writes one part as a line of space-separated fields, reads such a line back, and picks the parts
 * that overlap a range of the tar stream. Writer and reader must keep the same field order, so
 * they change together.
 */
#include "tape/format/archive_part.h"

#include "tape/format/fields.h"

namespace zobtape {

std::string FormatArchivePart(const ArchivePart& p) {
  return std::to_string(p.number) + " " + std::to_string(p.place) + " " + std::to_string(p.tarStart) + " " +
         std::to_string(p.tarBytes) + " " + std::to_string(p.bytes) + " " +
         (p.digest.empty() ? "-" : p.digest) + " " + p.cartridgeId + " " + p.cartridge;
}

std::optional<ArchivePart> ParseArchivePart(std::string_view value) {
  std::vector<std::string_view> f;
  // Seven fields are cut off at single spaces, leaving the name; a space at the front is an empty
  // field, so an empty id refuses the line.
  while (f.size() < 7) {
    size_t sp = value.find(' ');
    if (sp == std::string_view::npos || sp == 0) return std::nullopt;
    f.push_back(value.substr(0, sp));
    value.remove_prefix(sp + 1);
  }
  ArchivePart p;
  uint64_t n = 0;
  if (!ParseDecimal(f[0], n) || n == 0 || n > 9999) return std::nullopt;
  p.number = static_cast<int>(n);
  if (!ParseDecimal(f[1], n) || n == 0 || n > 9999) return std::nullopt;
  p.place = static_cast<int>(n);
  if (!ParseDecimal(f[2], p.tarStart) || !ParseDecimal(f[3], p.tarBytes) || !ParseDecimal(f[4], p.bytes))
    return std::nullopt;
  if (f[5] != "-") {
    if (f[5].size() != 64) return std::nullopt;
    p.digest = std::string(f[5]);
  }
  p.cartridgeId = std::string(f[6]);
  p.cartridge = std::string(value);
  if (p.cartridge.empty() || p.cartridge.find(' ') != std::string::npos) return std::nullopt;
  return p;
}

std::vector<ArchivePart> PartsHolding(const std::vector<ArchivePart>& parts, uint64_t from, uint64_t to) {
  // Both ranges exclude their end: a part at 100 of 50 bytes is picked for [149, 160) but not for
  // [150, 160).
  std::vector<ArchivePart> out;
  for (const ArchivePart& p : parts)
    if (p.tarStart < to && from < p.tarStart + p.tarBytes) out.push_back(p);
  return out;
}

}  // namespace zobtape
