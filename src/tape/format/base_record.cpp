/*
 * Keeps the record of the full back-up that another one rests on as lines of text, and words it
 * for a person. One table of fields serves both directions: FormatBase writes through it and
 * ParseBase reads through it, so a field added there is written and read alike. ParseBase gives a
 * whole record or nothing.
 */
#include "tape/format/base_record.h"

#include "tape/format/fields.h"
#include "tape/format/label.h"
#include "tape/format/record_fields.h"

namespace zobtape {

namespace {

constexpr RecordField<BaseRecord> kBaseFields[] = {
    {.key = "set",
     .write = [](const BaseRecord& b, FieldValues& v) { v.push_back(std::to_string(b.set)); },
     .read =
         [](std::string_view s, BaseRecord& b) {
           auto set = ParseSetNumber(s);
           if (set) b.set = *set;
           return set.has_value();
         },
     .required = true},
    {.key = "cartridge",
     .write = [](const BaseRecord& b, FieldValues& v) { v.push_back(b.cartridge); },
     .read =
         [](std::string_view s, BaseRecord& b) {
           b.cartridge = std::string(s);
           return true;
         }},
    {.key = "id",
     .write = [](const BaseRecord& b, FieldValues& v) { v.push_back(b.cartridgeId); },
     .read =
         [](std::string_view s, BaseRecord& b) {
           b.cartridgeId = std::string(s);
           return true;
         }},
    {.key = "archive",
     .write = [](const BaseRecord& b, FieldValues& v) { v.push_back(std::to_string(b.archive)); },
     .read =
         [](std::string_view s, BaseRecord& b) {
           uint64_t n = 0;
           // 0 is accepted here and means no archive number to show: DescribeBase leaves it out.
           if (!ParseDecimal(s, n) || n > 9999) return false;
           b.archive = static_cast<int>(n);
           return true;
         },
     .required = true},
    {.key = "date",
     .write = [](const BaseRecord& b, FieldValues& v) { v.push_back(b.date); },
     .read =
         [](std::string_view s, BaseRecord& b) {
           b.date = std::string(s);
           return true;
         }},
};

}  // namespace

std::string FormatBase(const BaseRecord& b) { return WriteFields<BaseRecord>(kBaseFields, b); }

std::optional<BaseRecord> ParseBase(std::string_view text) {
  BaseRecord b;
  FieldReader<BaseRecord> fields(kBaseFields, FieldReader<BaseRecord>::Repeats::LastHolds);
  // One line that does not read as a field of the table refuses the whole text, not just that
  // line.
  for (std::string_view l : SplitLines(text))
    if (fields.Read(l, b) != FieldRead::Read) return std::nullopt;
  // The table does not mark the date as required, so a missing or empty one is refused here; a
  // missing cartridge or id passes and keeps its default.
  if (!fields.Complete() || b.date.empty()) return std::nullopt;
  return b;
}

std::string DescribeBase(const BaseRecord& b) {
  std::string out = "the full back-up of " + b.date + " (" + SetName(b.set) + ", cartridge " + b.cartridge;
  // With archive 3 the text ends ", archive 3)"; with 0 the bracket closes right after the
  // cartridge.
  if (b.archive > 0) out += ", archive " + std::to_string(b.archive);
  return out + ")";
}

}  // namespace zobtape
