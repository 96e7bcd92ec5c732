// The records zob-tape keeps as "key value" lines (a cartridge's label,
// the record of the back-up a modified one builds on, the head of an
// index, an archive's entry in the catalogue), each described by one table
// of its fields. The same table writes a record and reads it back, so a
// field cannot be written one way and read another. What frames a record
// (its first line, its check line, its end) stays with the record. Pure.
#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zobtape {

using FieldValues = std::vector<std::string>;

template <class R>
struct RecordField {
  std::string_view key;
  // The field's values in r, in the order they are written: none leaves
  // the line out, and a field that repeats may have several.
  void (*write)(const R& r, FieldValues& values);
  // One value into r; false when it is damaged.
  bool (*read)(std::string_view value, R& r);
  bool repeats = false;   // may be given more than once in a record
  bool required = false;  // a record without it is damaged
};

template <class R>
using FieldTable = std::span<const RecordField<R>>;

// The lines of every field of r, in the table's order.
template <class R>
std::string WriteFields(FieldTable<R> table, const R& r) {
  std::string out;
  FieldValues values;
  for (const RecordField<R>& f : table) {
    values.clear();
    f.write(r, values);
    for (const std::string& v : values) {
      out += f.key;
      out += ' ';
      out += v;
      out += '\n';
    }
  }
  return out;
}

// "key value" split at its first blank; nothing for a line without one.
inline std::optional<std::pair<std::string_view, std::string_view>> SplitField(std::string_view line) {
  const size_t sp = line.find(' ');
  if (sp == std::string_view::npos) return std::nullopt;
  return std::pair{line.substr(0, sp), line.substr(sp + 1)};
}

enum class FieldRead { Read, Damaged, Unknown };

// Reads the lines of one record into it by its table, keeping which of its
// fields it has seen.
template <class R>
class FieldReader {
 public:
  // Each once: a field that does not repeat, given twice, is damage (which
  // of the two was meant cannot be told). Otherwise the last one holds.
  enum class Repeats { Damage, LastHolds };

  FieldReader(FieldTable<R> table, Repeats repeats) : table_(table), seen_(table.size()), repeats_(repeats) {}

  FieldRead Read(std::string_view key, std::string_view value, R& r) {
    // A CR ending a value is one the writer never wrote: a line's own CR
    // is taken off before it gets here, and a second would not read back.
    if (!value.empty() && value.back() == '\r') return FieldRead::Damaged;
    for (size_t i = 0; i < table_.size(); ++i) {
      const RecordField<R>& f = table_[i];
      if (f.key != key) continue;
      if (seen_[i] && !f.repeats && repeats_ == Repeats::Damage) return FieldRead::Damaged;
      seen_[i] = true;
      return f.read(value, r) ? FieldRead::Read : FieldRead::Damaged;
    }
    return FieldRead::Unknown;
  }
  // A whole "key value" line; one without a blank is of no field.
  FieldRead Read(std::string_view line, R& r) {
    const auto field = SplitField(line);
    return field ? Read(field->first, field->second, r) : FieldRead::Unknown;
  }

  // Every required field has been read.
  bool Complete() const {
    for (size_t i = 0; i < table_.size(); ++i)
      if (table_[i].required && !seen_[i]) return false;
    return true;
  }

 private:
  FieldTable<R> table_;
  std::vector<bool> seen_;
  Repeats repeats_;
};

}  // namespace zobtape
