/*
 * Turns the words after a command's name into a request, throwing BadInput at the first word that
 * does not fit. Each parser walks the words once, sets fields for options and keeps the rest as
 * operands; an option's value is taken by stepping the index past it. Rules that span several
 * words, such as --drive needing --all, are checked after the walk, so the order of the words does
 * not matter to them. When an option is repeated, the last value stands.
 */
#include "tape/cmd/command_line.h"

#include <cctype>
#include <filesystem>
#include <string_view>
#include <utility>

#include "tape/format/error.h"
#include "tape/format/fields.h"
#include "tape/format/label.h"

namespace fs = std::filesystem;

namespace zobtape {

// Operands are kept in their order and not checked here. A lone "-" counts as an operand.
BackupRequest ParseBackup(const std::vector<std::string>& rest) {
  BackupRequest rq;
  for (const auto& a : rest) {
    if (a == "--append" || a == "-a")
      rq.append = true;
    else if (a == "--modified" || a == "-m")
      rq.modified = true;
    else if (a.starts_with("-") && a.size() > 1)
      throw BadInput("unknown option of backup: " + a);
    else
      rq.operands.push_back(a);
  }
  return rq;
}

namespace {

// The options of restore that only say yes, and what each sets.
constexpr std::pair<std::string_view, bool RestoreRequest::*> kRestoreFlags[] = {
    {"--force", &RestoreRequest::force},
    {"--remove-unlisted", &RestoreRequest::removeUnlisted},
    {"--keep-owners", &RestoreRequest::keepOwners},
    {"--devices", &RestoreRequest::devices},
};

// Whether option is one of them (it is then set).
bool SetFlag(const std::string& option, RestoreRequest& rq) {
  // Each table row pairs a name with a pointer to a bool of the request, so a new yes-only option
  // needs just a row.
  for (const auto& [name, flag] : kRestoreFlags)
    if (option == name) {
      rq.*flag = true;
      return true;
    }
  return false;
}

// The range is checked before the cast, so the int holds the number exactly. 0 is refused because
// in the request it stands for the latest.
int ArchiveNumber(const std::string& v) {
  uint64_t n = 0;
  if (!ParseDecimal(v, n) || n == 0 || n > 9999) throw BadInput("not an archive number: " + v);
  return static_cast<int>(n);
}

// The folder --to names, from "/" and without "." or "..".
std::string TargetFolder(const std::string& option, const std::string& v) {
  // An empty folder in the request means the drive's own directory, so an empty value must not
  // pass for one.
  if (v.empty()) throw BadInput(option + " needs a directory");
  std::error_code ec;
  fs::path to = fs::absolute(v, ec);
  if (ec) throw BadInput("cannot find the directory " + v + ": " + ec.message());
  // Worked out on the text alone: in /tmp, "x/../out" gives "/tmp/out", whether or not x exists or
  // is a link.
  return to.lexically_normal().string();
}

}  // namespace

RestoreRequest ParseRestore(const std::vector<std::string>& operands) {
  RestoreRequest rq;
  bool options = true;
  for (size_t i = 0; i < operands.size(); ++i) {
    const std::string& a = operands[i];
    // Moves i on to the value, so the loop does not read it again as an operand. The next word is
    // taken even when it starts with "-".
    auto value = [&]() -> std::string {
      if (i + 1 >= operands.size()) throw BadInput(a + " needs a value");
      return operands[++i];
    };
    // From here on every word is a name, so a second "--" becomes "./--".
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "--drive" || a == "-d")) {
      std::string v = value();
      rq.drive = ParseDriveLetter(v);
      if (!rq.drive) throw BadInput("not a drive letter: " + v);
    } else if (options && (a == "--archive" || a == "-n")) {
      rq.archive = ArchiveNumber(value());
    } else if (options && (a == "--to" || a == "-C")) {
      rq.to = TargetFolder(a, value());
    } else if (options && SetFlag(a, rq)) {
      continue;
    } else if (options && a.starts_with("-") && a != "-") {
      // Comes after all known options, and lets a lone "-" through as a name.
      throw BadInput("unknown option of restore: " + a + " (a file name starting with - goes after --)");
    } else {
      // "docs/a" becomes "./docs/a", the form list shows.
      rq.names.push_back(a.starts_with("./") ? a : "./" + a);
    }
  }
  return rq;
}

// A typed 0 is refused, so a result of 0 can only mean that no number was given.
uint64_t ParseListNumber(const std::vector<std::string>& operands) {
  if (operands.size() > 1) throw BadInput("list takes at most an archive number");
  uint64_t n = 0;
  if (operands.size() == 1 && (!ParseDecimal(operands[0], n) || n == 0))
    throw BadInput("not an archive number: " + operands[0]);
  return n;
}

ListRequest ParseListRequest(const std::vector<std::string>& operands) {
  ListRequest rq;
  std::vector<std::string> numbers;
  for (size_t i = 0; i < operands.size(); ++i) {
    const std::string& a = operands[i];
    if (a == "--all") {
      rq.all = true;
    } else if (a == "--drive") {
      if (i + 1 == operands.size()) throw BadInput("--drive needs a drive letter");
      rq.drive = ParseDriveLetter(operands[++i]);
      if (!rq.drive) throw BadInput("not a drive letter: " + operands[i]);
    } else if (a.starts_with("-") && a.size() > 1) {
      throw BadInput("unknown option of list: " + a);
    } else {
      // Only collected here; ParseListNumber then checks both how many there are and their value.
      numbers.push_back(a);
    }
  }
  if (rq.drive && !rq.all) throw BadInput("--drive goes with --all");
  rq.number = ParseListNumber(numbers);
  return rq;
}

uint64_t ParseCapacity(std::string_view text) {
  // Copied before the unit is cut off, so the messages show the size as typed.
  const std::string shown(text);
  uint64_t unit = 1;
  if (!text.empty()) {
    const std::string_view units = "KMGT";
    const size_t at = units.find(static_cast<char>(std::toupper(static_cast<unsigned char>(text.back()))));
    if (at != std::string_view::npos) {
      // K is at 0 and gives 2^10, M at 1 gives 2^20, up to T with 2^40. Small letters count too.
      unit = uint64_t{1} << (10 * (at + 1));
      text.remove_suffix(1);
    }
  }
  uint64_t n = 0;
  // Dividing the limit instead of multiplying n keeps the test itself from overflowing: with G, n
  // may be at most 2^32, and n * unit stays within 2^62.
  if (!ParseDecimal(text, n) || n > (uint64_t{1} << 62) / unit)
    throw BadInput("not a capacity: " + shown + " (bytes, or a number with K, M, G or T)");
  // "9M" is 9437184 bytes, under the 10485760 required, and is refused.
  if (n * unit < kLeastCapacity) throw BadInput("a capacity is at least 10M: " + shown);
  return n * unit;
}

LabelRequest ParseLabelRequest(const std::vector<std::string>& operands) {
  LabelRequest rq;
  std::vector<std::string> sets;
  for (size_t i = 0; i < operands.size(); ++i) {
    const std::string& a = operands[i];
    constexpr std::string_view kOption = "--compression=", kCapacity = "--capacity=";
    // The size may be the next word or follow "="; compression is read only in the "=" form.
    if (a == "--capacity") {
      if (i + 1 == operands.size()) throw BadInput("--capacity takes a size");
      rq.capacity = ParseCapacity(operands[++i]);
    } else if (a.starts_with(kCapacity)) {
      rq.capacity = ParseCapacity(std::string_view(a).substr(kCapacity.size()));
    } else if (a.starts_with(kOption)) {
      rq.compression = ParseCompression(std::string_view(a).substr(kOption.size()));
      if (!rq.compression) throw BadInput("not a compression: " + a + " (none or zstd)");
    } else if (a.starts_with("-") && a.size() > 1) {
      throw BadInput("unknown option of label: " + a);
    } else {
      sets.push_back(a);
    }
  }
  // Checked after the walk, so the set number may stand before or after the options.
  if (sets.size() != 1) throw BadInput("label takes a set number (1 to 8)");
  auto set = ParseSetNumber(sets[0]);
  if (!set) throw BadInput("not a set number: " + sets[0] + " (1 to 8)");
  rq.set = *set;
  return rq;
}

}  // namespace zobtape
