#include "tape/format/catalogue.h"

#include <cstdio>

#include "tape/format/digest.h"
#include "tape/format/fields.h"
#include "tape/format/label.h"
#include "tape/format/record_fields.h"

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
  return dash != std::string_view::npos && ValidId(s.substr(0, dash)) &&
         ParseDecimal(s.substr(dash + 1), n) && n >= 2 && n <= 9999;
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

// The digest record of an entry, begun by the first of its lines.
ArchiveDigest& DigestOf(CatalogueEntry& e) {
  if (!e.digest) e.digest = ArchiveDigest{};
  return *e.digest;
}

// One whole digest per archive, of either form.
bool TakeWhole(std::string_view v, WholeForm form, CatalogueEntry& e) {
  if (!IsHexDigest(v) || (e.digest && !e.digest->whole.empty())) return false;
  DigestOf(e).whole = std::string(v);
  e.digest->wholeForm = form;
  return true;
}

void PutWhole(const CatalogueEntry& e, WholeForm form, FieldValues& v) {
  if (e.digest && e.digest->wholeForm == form) v.push_back(e.digest->whole);
}

// The lines of an archive's entry, between "archive N" and "end archive".
constexpr RecordField<CatalogueEntry> kEntryFields[] = {
    {.key = "file",
     .write = [](const CatalogueEntry& e, FieldValues& v) { v.push_back(e.file); },
     .read =
         [](std::string_view s, CatalogueEntry& e) {
           e.file = std::string(s);
           return ValidFileBase(s);
         },
     .required = true},
    {.key = "drive",
     .write =
         [](const CatalogueEntry& e, FieldValues& v) {
           if (e.drive) v.push_back(std::string(1, e.drive));
         },
     .read =
         [](std::string_view s, CatalogueEntry& e) {
           auto d = ParseDriveLetter(s);
           if (d) e.drive = *d;
           return d.has_value();
         }},
    {.key = "kind",
     .write = [](const CatalogueEntry& e, FieldValues& v) { v.push_back(e.modified ? "modified" : "full"); },
     .read =
         [](std::string_view s, CatalogueEntry& e) {
           e.modified = s == "modified";
           return s == "full" || s == "modified";
         }},
    {.key = "set",
     .write =
         [](const CatalogueEntry& e, FieldValues& v) {
           if (e.set) v.push_back(std::to_string(e.set));
         },
     .read =
         [](std::string_view s, CatalogueEntry& e) {
           auto set = ParseSetNumber(s);
           if (set) e.set = *set;
           return set.has_value();
         }},
    {.key = "date",
     .write =
         [](const CatalogueEntry& e, FieldValues& v) {
           if (!e.date.empty()) v.push_back(e.date);
         },
     .read =
         [](std::string_view s, CatalogueEntry& e) {
           e.date = std::string(s);
           return true;
         }},
    {.key = "index-sha256",
     .write =
         [](const CatalogueEntry& e, FieldValues& v) {
           if (!e.indexDigest.empty()) v.push_back(e.indexDigest);
         },
     .read =
         [](std::string_view s, CatalogueEntry& e) {
           e.indexDigest = std::string(s);
           return IsHexDigest(s);
         }},
    {.key = "compression",
     .write =
         [](const CatalogueEntry& e, FieldValues& v) {
           if (e.compression != Compression::None) v.push_back(CompressionName(e.compression));
         },
     .read =
         [](std::string_view s, CatalogueEntry& e) {
           auto c = ParseCompression(s);
           if (c) e.compression = *c;
           return c.has_value();
         }},
    {.key = "tar-bytes",
     .write =
         [](const CatalogueEntry& e, FieldValues& v) {
           if (e.tarBytes) v.push_back(std::to_string(e.tarBytes));
         },
     .read = [](std::string_view s, CatalogueEntry& e) { return ParseDecimal(s, e.tarBytes); }},
    {.key = "part",
     .write =
         [](const CatalogueEntry& e, FieldValues& v) {
           if (e.part != 1) v.push_back(std::to_string(e.part));
         },
     .read =
         [](std::string_view s, CatalogueEntry& e) {
           uint64_t n = 0;
           if (!ParseDecimal(s, n) || n < 2 || n > 9999) return false;
           e.part = static_cast<int>(n);
           return true;
         }},
    {.key = "backup",
     .write =
         [](const CatalogueEntry& e, FieldValues& v) {
           if (!e.backup.empty()) v.push_back(e.backup);
         },
     .read =
         [](std::string_view s, CatalogueEntry& e) {
           e.backup = std::string(s);
           return ValidId(s);
         }},
    {.key = "tar-start",
     .write =
         [](const CatalogueEntry& e, FieldValues& v) {
           if (e.tarStart) v.push_back(std::to_string(e.tarStart));
         },
     .read = [](std::string_view s, CatalogueEntry& e) { return ParseDecimal(s, e.tarStart); }},
    {.key = "bytes",
     .write =
         [](const CatalogueEntry& e, FieldValues& v) {
           if (e.digest) v.push_back(std::to_string(e.digest->bytes));
         },
     .read =
         [](std::string_view s, CatalogueEntry& e) {
           uint64_t n = 0;
           if (!ParseDecimal(s, n)) return false;
           DigestOf(e).bytes = n;
           return true;
         }},
    {.key = "block-size",
     .write =
         [](const CatalogueEntry& e, FieldValues& v) {
           if (e.digest) v.push_back(std::to_string(e.digest->blockSize));
         },
     .read =
         [](std::string_view s, CatalogueEntry& e) {
           uint64_t n = 0;
           if (!ParseDecimal(s, n) || n == 0) return false;
           DigestOf(e).blockSize = n;
           return true;
         }},
    {.key = "sha256",
     .write = [](const CatalogueEntry& e, FieldValues& v) { PutWhole(e, WholeForm::OfBytes, v); },
     .read = [](std::string_view s, CatalogueEntry& e) { return TakeWhole(s, WholeForm::OfBytes, e); }},
    {.key = "sha256-of-blocks",
     .write = [](const CatalogueEntry& e, FieldValues& v) { PutWhole(e, WholeForm::OfBlocks, v); },
     .read = [](std::string_view s, CatalogueEntry& e) { return TakeWhole(s, WholeForm::OfBlocks, e); }},
    // After the lines that begin the digest record.
    {.key = "block",
     .write =
         [](const CatalogueEntry& e, FieldValues& v) {
           if (e.digest) v.insert(v.end(), e.digest->blocks.begin(), e.digest->blocks.end());
         },
     .read =
         [](std::string_view s, CatalogueEntry& e) {
           if (!IsHexDigest(s) || !e.digest) return false;
           e.digest->blocks.push_back(std::string(s));
           return true;
         },
     .repeats = true},
};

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
    out += WriteFields<CatalogueEntry>(kEntryFields, e);
    out += "end archive\n";
  }
  // The digest of all the lines above: a changed digit of a digest or a
  // date is damage of the catalogue, never another record.
  out += "check " + Sha256Hex(out) + "\n";
  out += "end\n";
  return out;
}

namespace {

// "archive N", N the number the next entry must have.
bool OpensArchive(std::string_view line, int next) {
  std::string_view v;
  uint64_t n = 0;
  if (!Take(line, "archive", v) || !ParseDecimal(v, n) || n == 0 || n > 9999) return false;
  return static_cast<int>(n) == next;
}

// Whether an entry's fields agree with each other.
bool AddsUp(const CatalogueEntry& e) {
  // A later part names its back-up, and only such a part has its file.
  if ((e.part > 1) != !e.backup.empty()) return false;
  if (e.part > 1 && e.file != ContinuationFile(e.backup, e.part)) return false;
  return !e.digest || CompleteDigest(*e.digest);
}

}  // namespace

std::optional<Catalogue> ParseCatalogue(std::string_view text) {
  auto lines = SplitLines(text);
  if (lines.empty() || lines[0] != "zob-tape catalogue") return std::nullopt;
  Catalogue c;
  std::optional<CatalogueEntry> open;
  // The fields of the open entry, each allowed once (a field given twice:
  // which one was meant cannot be told).
  std::optional<FieldReader<CatalogueEntry>> fields;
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
      if (!OpensArchive(l, static_cast<int>(c.entries.size()) + 1)) return std::nullopt;
      open = CatalogueEntry{};
      open->number = static_cast<int>(c.entries.size()) + 1;
      fields.emplace(kEntryFields, FieldReader<CatalogueEntry>::Repeats::Damage);
      continue;
    }
    if (l == "end archive") {
      if (!fields->Complete() || !AddsUp(*open)) return std::nullopt;
      c.entries.push_back(std::move(*open));
      open.reset();
    } else if (fields->Read(l, *open) != FieldRead::Read) {
      return std::nullopt;
    }
  }
  return std::nullopt;  // cut before its last line
}

}  // namespace zobtape
