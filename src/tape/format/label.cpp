#include "tape/format/label.h"

#include <cmath>

#include "tape/format/digest.h"
#include "tape/format/fields.h"
#include "tape/format/record_fields.h"

namespace zobtape {

std::string SetName(int set) {
  if (set == 8) return "Modified Files";
  return "Set #" + std::to_string(set);
}

std::optional<Compression> ParseCompression(std::string_view word) {
  if (word == "none") return Compression::None;
  if (word == "zstd") return Compression::Zstd;
  return std::nullopt;
}

std::string CompressionName(Compression c) { return c == Compression::Zstd ? "zstd" : "none"; }

std::string CompressionRatio(uint64_t compressedBytes, uint64_t tarBytes) {
  if (tarBytes == 0) return "-";
  return std::to_string(
             std::llround(100.0 * static_cast<double>(compressedBytes) / static_cast<double>(tarBytes))) +
         "%";
}

namespace {

bool HoldsNoCr(std::string_view value) { return value.find('\r') == std::string_view::npos; }

// A value keeps no CR, which the writer never puts in one and which would
// not read back.
constexpr RecordField<Label> kLabelFields[] = {
    {.key = "set",
     .write = [](const Label& l, FieldValues& v) { v.push_back(std::to_string(l.set)); },
     .read =
         [](std::string_view s, Label& l) {
           auto set = ParseSetNumber(s);
           if (set) l.set = *set;
           return set.has_value();
         },
     .required = true},
    {.key = "id",
     .write = [](const Label& l, FieldValues& v) { v.push_back(l.id); },
     .read =
         [](std::string_view s, Label& l) {
           l.id = std::string(s);
           return HoldsNoCr(s);
         }},
    {.key = "labelled",
     .write = [](const Label& l, FieldValues& v) { v.push_back(l.created); },
     .read =
         [](std::string_view s, Label& l) {
           l.created = std::string(s);
           return HoldsNoCr(s);
         }},
    // A compression this program does not know would be written over with
    // another: such a label is damaged rather than guessed at.
    {.key = "compression",
     .write =
         [](const Label& l, FieldValues& v) {
           if (l.compression != Compression::None) v.push_back(CompressionName(l.compression));
         },
     .read =
         [](std::string_view s, Label& l) {
           auto c = ParseCompression(s);
           if (c) l.compression = *c;
           return c.has_value();
         }},
    {.key = "blocksize",
     .write =
         [](const Label& l, FieldValues& v) {
           if (l.blockSize) v.push_back(std::to_string(*l.blockSize));
         },
     .read =
         [](std::string_view s, Label& l) {
           uint64_t b = 0;
           if (!ParseDecimal(s, b) || b > 0xffffff) return false;
           l.blockSize = static_cast<uint32_t>(b);
           return true;
         }},
    {.key = "capacity",
     .write =
         [](const Label& l, FieldValues& v) {
           if (l.capacity) v.push_back(std::to_string(*l.capacity));
         },
     .read =
         [](std::string_view s, Label& l) {
           uint64_t b = 0;
           if (!ParseDecimal(s, b) || b == 0) return false;
           l.capacity = b;
           return true;
         }},
    {.key = "place",
     .write =
         [](const Label& l, FieldValues& v) {
           if (l.place != 1) v.push_back(std::to_string(l.place));
         },
     .read =
         [](std::string_view s, Label& l) {
           uint64_t n = 0;
           if (!ParseDecimal(s, n) || n < 2 || n > 9999) return false;
           l.place = static_cast<int>(n);
           return true;
         }},
    {.key = "first",
     .write =
         [](const Label& l, FieldValues& v) {
           if (!l.first.empty()) v.push_back(l.first);
         },
     .read =
         [](std::string_view s, Label& l) {
           l.first = std::string(s);
           return !s.empty() && HoldsNoCr(s);
         }},
    {.key = "continues",
     .write =
         [](const Label& l, FieldValues& v) {
           if (!l.continues.empty()) v.push_back(l.continues);
         },
     .read =
         [](std::string_view s, Label& l) {
           l.continues = std::string(s);
           return !s.empty() && HoldsNoCr(s);
         }},
};

constexpr std::string_view kLabelHead = "zob-tape cartridge";

}  // namespace

std::string FormatLabel(const Label& label) {
  std::string out = std::string(kLabelHead) + "\n" + WriteFields<Label>(kLabelFields, label);
  // The digest of the lines above it: a changed bit anywhere (a set number
  // turned into another) makes the label damaged, never another one.
  out += "check " + Sha256Hex(out) + "\n";
  return out;
}

std::optional<Label> ParseLabel(std::string_view text) {
  auto lines = SplitLines(text);
  if (lines.empty() || lines[0] != kLabelHead) return std::nullopt;
  Label label;
  // Each field once: a label that says two things (two writes run into each
  // other) is damaged rather than read as either of them.
  FieldReader<Label> fields(kLabelFields, FieldReader<Label>::Repeats::Damage);
  // Labels written before the check line are read without it; a line the
  // writer never wrote is damage.
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view l = lines[i];
    if (l.starts_with("check ")) {
      const size_t before = static_cast<size_t>(l.data() - text.data());
      if (i + 1 != lines.size() || l.substr(6) != Sha256Hex(text.substr(0, before))) return std::nullopt;
    } else if (fields.Read(l, label) != FieldRead::Read) {
      return std::nullopt;
    }
  }
  // A later cartridge of a set always names the first one.
  if (!fields.Complete() || (label.place > 1) != !label.first.empty()) return std::nullopt;
  return label;
}

}  // namespace zobtape
