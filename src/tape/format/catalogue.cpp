#include "tape/format/catalogue.h"

#include <cstdio>
#include <set>

#include "tape/format/digest.h"
#include "tape/format/fields.h"
#include "tape/format/label.h"

namespace zobtape {
namespace {

bool IsHexDigest(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool ValidId(std::string_view s) {
  if (s.empty() || s.size() > 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// "part-<id>-<n>"
bool ValidContinuationFile(std::string_view s) {
  if (!s.starts_with("part-")) return false;
  s.remove_prefix(5);
  size_t dash = s.find('-');
  uint64_t n = 0;
  return dash != std::string_view::npos && ValidId(s.substr(0, dash)) && ParseDecimal(s.substr(dash + 1), n) &&
         n >= 2 && n <= 9999;
}

bool ValidFileBase(std::string_view s) {
  if (s == "incoming" || ValidContinuationFile(s)) return true;
  if (s.size() != 4) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// One "key value" line; false when the line is not of that key.
bool Take(std::string_view line, std::string_view key, std::string_view& value) {
  if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ' ') return false;
  value = line.substr(key.size() + 1);
  return true;
}

// One line inside an archive's entry; false for a line that is damaged or
// not of an entry.
bool TakeField(std::string_view l, CatalogueEntry& e) {
  std::string_view v;
  uint64_t n = 0;
  if (Take(l, "file", v)) {
    if (!ValidFileBase(v)) return false;
    e.file = std::string(v);
  } else if (Take(l, "drive", v)) {
    auto d = ParseDriveLetter(v);
    if (!d) return false;
    e.drive = *d;
  } else if (Take(l, "kind", v)) {
    if (v != "full" && v != "modified") return false;
    e.modified = v == "modified";
  } else if (Take(l, "set", v)) {
    auto s = ParseSetNumber(v);
    if (!s) return false;
    e.set = *s;
  } else if (Take(l, "date", v)) {
    e.date = std::string(v);
  } else if (Take(l, "index-sha256", v)) {
    if (!IsHexDigest(v)) return false;
    e.indexDigest = std::string(v);
  } else if (Take(l, "bytes", v)) {
    if (!ParseDecimal(v, n)) return false;
    if (!e.digest) e.digest = ArchiveDigest{};
    e.digest->bytes = n;
  } else if (Take(l, "block-size", v)) {
    if (!ParseDecimal(v, n) || n == 0) return false;
    if (!e.digest) e.digest = ArchiveDigest{};
    e.digest->blockSize = n;
  } else if (Take(l, "sha256", v) || Take(l, "sha256-of-blocks", v)) {
    // One whole digest per archive, of either form.
    if (!IsHexDigest(v) || (e.digest && !e.digest->whole.empty())) return false;
    if (!e.digest) e.digest = ArchiveDigest{};
    e.digest->whole = std::string(v);
    e.digest->wholeForm = l.starts_with("sha256 ") ? WholeForm::OfBytes : WholeForm::OfBlocks;
  } else if (Take(l, "compression", v)) {
    auto c = ParseCompression(v);
    if (!c) return false;
    e.compression = *c;
  } else if (Take(l, "tar-bytes", v)) {
    if (!ParseDecimal(v, n)) return false;
    e.tarBytes = n;
  } else if (Take(l, "part", v)) {
    if (!ParseDecimal(v, n) || n < 2 || n > 9999) return false;
    e.part = static_cast<int>(n);
  } else if (Take(l, "backup", v)) {
    if (!ValidId(v)) return false;
    e.backup = std::string(v);
  } else if (Take(l, "tar-start", v)) {
    if (!ParseDecimal(v, n)) return false;
    e.tarStart = n;
  } else if (Take(l, "block", v)) {
    if (!IsHexDigest(v) || !e.digest) return false;
    e.digest->blocks.push_back(std::string(v));
  } else {
    return false;
  }
  return true;
}

// A digest record is whole when it has a digest of all its bytes and one
// for each of its blocks: a record that lost block lines would leave damage
// in those blocks unplaced. Lengths and block sizes stay far from where
// byte offsets would overflow.
bool CompleteDigest(const ArchiveDigest& d) {
  constexpr uint64_t kMaxBytes = uint64_t{1} << 62, kMaxBlock = uint64_t{1} << 32;
  if (d.whole.empty() || d.blockSize == 0 || d.blockSize > kMaxBlock || d.bytes > kMaxBytes) return false;
  return d.blocks.size() == d.bytes / d.blockSize + (d.bytes % d.blockSize != 0);
}

}  // namespace

std::string ArchiveFileName(int number) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", number);
  return buf;
}

std::string ContinuationFile(const std::string& backup, int number) {
  return "part-" + backup + "-" + std::to_string(number);
}

std::string FormatCatalogue(const Catalogue& c) {
  std::string out = "zob-tape catalogue\n";
  for (const CatalogueEntry& e : c.entries) {
    out += "archive " + std::to_string(e.number) + "\n";
    out += "file " + e.file + "\n";
    if (e.drive) out += std::string("drive ") + e.drive + "\n";
    out += std::string("kind ") + (e.modified ? "modified" : "full") + "\n";
    if (e.set) out += "set " + std::to_string(e.set) + "\n";
    if (!e.date.empty()) out += "date " + e.date + "\n";
    if (!e.indexDigest.empty()) out += "index-sha256 " + e.indexDigest + "\n";
    if (e.compression != Compression::None) out += "compression " + CompressionName(e.compression) + "\n";
    if (e.tarBytes) out += "tar-bytes " + std::to_string(e.tarBytes) + "\n";
    if (e.part != 1) out += "part " + std::to_string(e.part) + "\n";
    if (!e.backup.empty()) out += "backup " + e.backup + "\n";
    if (e.tarStart) out += "tar-start " + std::to_string(e.tarStart) + "\n";
    if (e.digest) {
      out += "bytes " + std::to_string(e.digest->bytes) + "\n";
      out += "block-size " + std::to_string(e.digest->blockSize) + "\n";
      out += (e.digest->wholeForm == WholeForm::OfBytes ? "sha256 " : "sha256-of-blocks ") + e.digest->whole + "\n";
      for (const auto& b : e.digest->blocks) out += "block " + b + "\n";
    }
    out += "end archive\n";
  }
  // The digest of all the lines above: a changed digit of a digest or a
  // date is damage of the catalogue, never another record.
  out += "check " + Sha256Hex(out) + "\n";
  out += "end\n";
  return out;
}

std::optional<Catalogue> ParseCatalogue(std::string_view text) {
  auto lines = SplitLines(text);
  if (lines.empty() || lines[0] != "zob-tape catalogue") return std::nullopt;
  Catalogue c;
  std::optional<CatalogueEntry> open;
  std::set<std::string_view> seen;  // the fields of the open entry, each allowed once
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view l = lines[i], v;
    if (!open) {
      // Catalogues written before the check line are read without it.
      if (Take(l, "check", v)) {
        const size_t before = static_cast<size_t>(l.data() - text.data());
        if (v != Sha256Hex(text.substr(0, before)) || i + 1 >= lines.size() || lines[i + 1] != "end")
          return std::nullopt;
        continue;
      }
      if (l == "end") {
        // Nothing may follow but an empty last line.
        for (size_t k = i + 1; k < lines.size(); ++k)
          if (!lines[k].empty()) return std::nullopt;
        return c;
      }
      uint64_t n = 0;
      if (!Take(l, "archive", v) || !ParseDecimal(v, n) || n == 0 || n > 9999) return std::nullopt;
      if (static_cast<int>(n) != static_cast<int>(c.entries.size()) + 1) return std::nullopt;
      open = CatalogueEntry{};
      open->number = static_cast<int>(n);
      seen.clear();
      continue;
    }
    if (l == "end archive") {
      if (open->file.empty()) return std::nullopt;
      // A later part names its back-up, and only such a part has its file.
      if ((open->part > 1) != !open->backup.empty()) return std::nullopt;
      if (open->part > 1 && open->file != ContinuationFile(open->backup, open->part))
        return std::nullopt;
      if (open->digest && !CompleteDigest(*open->digest)) return std::nullopt;
      c.entries.push_back(std::move(*open));
      open.reset();
    } else if (!l.starts_with("block ") && !seen.insert(l.substr(0, l.find(' '))).second) {
      return std::nullopt;  // a field given twice: which one was meant cannot be told
    } else if (!TakeField(l, *open)) {
      return std::nullopt;
    }
  }
  return std::nullopt;  // cut before its last line
}

}  // namespace zobtape
