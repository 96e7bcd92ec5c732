// The record of the full back-up a modified back-up builds on.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zobtape {

struct BaseRecord {
  int set = 0;
  std::string cartridge;    // its name
  std::string cartridgeId;  // the label's id
  int archive = 0;          // 0: not known (a tape device)
  std::string date;
  bool operator==(const BaseRecord&) const = default;
};
std::string FormatBase(const BaseRecord& base);
std::optional<BaseRecord> ParseBase(std::string_view text);
// "the full back-up of 2026-12-22 14:05:09 (Set #1, cartridge monday, archive 2)"
std::string DescribeBase(const BaseRecord& base);

}  // namespace zobtape
