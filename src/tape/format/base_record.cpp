#include "tape/format/base_record.h"

#include "tape/format/fields.h"
#include "tape/format/label.h"

namespace zobtape {

std::string FormatBase(const BaseRecord& b) {
  return "set " + std::to_string(b.set) + "\ncartridge " + b.cartridge + "\nid " + b.cartridgeId +
         "\narchive " + std::to_string(b.archive) + "\ndate " + b.date + "\n";
}

std::optional<BaseRecord> ParseBase(std::string_view text) {
  BaseRecord b;
  bool set = false, archive = false;
  for (std::string_view l : SplitLines(text)) {
    size_t sp = l.find(' ');
    if (sp == std::string_view::npos) return std::nullopt;
    std::string_view key = l.substr(0, sp), val = l.substr(sp + 1);
    uint64_t n = 0;
    if (key == "set") {
      auto v = ParseSetNumber(val);
      if (!v) return std::nullopt;
      b.set = *v;
      set = true;
    } else if (key == "cartridge") {
      b.cartridge = std::string(val);
    } else if (key == "id") {
      b.cartridgeId = std::string(val);
    } else if (key == "archive") {
      if (!ParseDecimal(val, n) || n > 9999) return std::nullopt;
      b.archive = static_cast<int>(n);
      archive = true;
    } else if (key == "date") {
      b.date = std::string(val);
    } else {
      return std::nullopt;
    }
  }
  if (!set || !archive || b.date.empty()) return std::nullopt;
  return b;
}

std::string DescribeBase(const BaseRecord& b) {
  std::string out = "the full back-up of " + b.date + " (" + SetName(b.set) + ", cartridge " + b.cartridge;
  if (b.archive > 0) out += ", archive " + std::to_string(b.archive);
  return out + ")";
}

}  // namespace zobtape
