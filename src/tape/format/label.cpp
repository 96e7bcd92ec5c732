#include "tape/format/label.h"

#include <cmath>

#include "tape/format/digest.h"
#include "tape/format/fields.h"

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
  return std::to_string(std::llround(100.0 * static_cast<double>(compressedBytes) / static_cast<double>(tarBytes))) + "%";
}

std::string FormatLabel(const Label& label) {
  std::string out = "zob-tape cartridge\n";
  out += "set " + std::to_string(label.set) + "\n";
  out += "id " + label.id + "\n";
  out += "labelled " + label.created + "\n";
  if (label.compression != Compression::None) out += "compression " + CompressionName(label.compression) + "\n";
  if (label.blockSize) out += "blocksize " + std::to_string(*label.blockSize) + "\n";
  if (label.capacity) out += "capacity " + std::to_string(*label.capacity) + "\n";
  if (label.place != 1) out += "place " + std::to_string(label.place) + "\n";
  if (!label.first.empty()) out += "first " + label.first + "\n";
  if (!label.continues.empty()) out += "continues " + label.continues + "\n";
  // The digest of the lines above it: a changed bit anywhere (a set number
  // turned into another) makes the label damaged, never another one.
  out += "check " + Sha256Hex(out) + "\n";
  return out;
}

std::optional<Label> ParseLabel(std::string_view text) {
  auto lines = SplitLines(text);
  if (lines.empty() || lines[0] != "zob-tape cartridge") return std::nullopt;
  Label label;
  // Each field once: a label that says two things (two writes run into each
  // other) is damaged rather than read as either of them. A value keeps no
  // CR, which the writer never puts in one and which would not read back.
  bool haveSet = false, haveId = false, haveCreated = false, haveCompression = false, haveBlock = false;
  bool haveCapacity = false, havePlace = false, haveFirst = false, haveContinues = false;
  auto once = [](bool& seen, std::string_view value) {
    if (seen || value.find('\r') != std::string_view::npos) return false;
    seen = true;
    return true;
  };
  // Labels written before the check line are read without it; a line the
  // writer never wrote is damage.
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view l = lines[i];
    if (l.starts_with("check ")) {
      const size_t before = static_cast<size_t>(l.data() - text.data());
      if (i + 1 != lines.size() || l.substr(6) != Sha256Hex(text.substr(0, before))) return std::nullopt;
    } else if (l.starts_with("set ")) {
      auto s = ParseSetNumber(l.substr(4));
      if (!s || !once(haveSet, {})) return std::nullopt;
      label.set = *s;
    } else if (l.starts_with("id ")) {
      if (!once(haveId, l.substr(3))) return std::nullopt;
      label.id = std::string(l.substr(3));
    } else if (l.starts_with("labelled ")) {
      if (!once(haveCreated, l.substr(9))) return std::nullopt;
      label.created = std::string(l.substr(9));
    } else if (l.starts_with("compression ")) {
      // A compression this program does not know would be written over
      // with another: such a label is damaged rather than guessed at.
      auto c = ParseCompression(l.substr(12));
      if (!c || !once(haveCompression, {})) return std::nullopt;
      label.compression = *c;
    } else if (l.starts_with("blocksize ")) {
      uint64_t b = 0;
      if (!ParseDecimal(l.substr(10), b) || b > 0xffffff || !once(haveBlock, {})) return std::nullopt;
      label.blockSize = static_cast<uint32_t>(b);
    } else if (l.starts_with("capacity ")) {
      uint64_t b = 0;
      if (!ParseDecimal(l.substr(9), b) || b == 0 || !once(haveCapacity, {})) return std::nullopt;
      label.capacity = b;
    } else if (l.starts_with("place ")) {
      uint64_t n = 0;
      if (!ParseDecimal(l.substr(6), n) || n < 2 || n > 9999 || !once(havePlace, {})) return std::nullopt;
      label.place = static_cast<int>(n);
    } else if (l.starts_with("first ")) {
      if (l.size() == 6 || !once(haveFirst, l.substr(6))) return std::nullopt;
      label.first = std::string(l.substr(6));
    } else if (l.starts_with("continues ")) {
      if (l.size() == 10 || !once(haveContinues, l.substr(10))) return std::nullopt;
      label.continues = std::string(l.substr(10));
    } else {
      return std::nullopt;
    }
  }
  // A later cartridge of a set always names the first one.
  if (!haveSet || (label.place > 1) != !label.first.empty()) return std::nullopt;
  return label;
}

}  // namespace zobtape
