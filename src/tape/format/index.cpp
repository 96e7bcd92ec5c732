#include "tape/format/index.h"

#include "tape/format/fields.h"
#include "tape/format/listing.h"
#include "tape/format/base_record.h"

namespace zobtape {

std::string FormatIndexHeader(const Index& x, uint64_t memberCount, const std::optional<FramedList>& framed) {
  std::string out = "zob-tape archive\n";
  out += "format " + std::to_string(framed ? kFramedIndexFormat : kIndexFormat) + "\n";
  out += std::string("drive ") + x.drive + "\n";
  out += "dir " + x.dir + "\n";
  out += std::string("kind ") + (x.modified ? "modified" : "full") + "\n";
  out += "set " + std::to_string(x.set) + "\n";
  out += "date " + x.date + "\n";
  out += "bytes " + std::to_string(x.bytes) + "\n";
  out += "files " + std::to_string(x.files) + "\n";
  if (!x.complete) out += "ended early\n";
  if (x.base) {
    const std::string base = FormatBase(*x.base);
    for (auto line : SplitLines(base)) out += "base-" + std::string(line) + "\n";
  }
  if (!x.backup.empty()) out += "backup " + x.backup + "\n";
  for (const ArchivePart& p : x.parts) out += "part " + FormatArchivePart(p) + "\n";
  if (framed) {
    out += "frames " + std::to_string(framed->frames) + "\n";
    out += "frame-table " + std::to_string(framed->tableBytes) + "\n";
  }
  out += "members " + std::to_string(memberCount) + "\n";
  return out;
}

// Names are in tar's escaped form, so they hold neither tabs nor line ends:
// tabs separate the fields, the name comes last.
std::string FormatIndexMember(const Member& m) {
  std::string out(1, m.type);
  out += '\t' + std::to_string(m.size) + '\t' + std::to_string(m.block) + '\t' + m.mode + '\t' + m.owner +
         '\t' + m.mtime + '\t' + m.name + '\n';
  return out;
}

std::string FormatIndex(const Index& x) {
  std::string out = FormatIndexHeader(x, x.members.size());
  for (const Member& m : x.members) out += FormatIndexMember(m);
  out += std::string(kIndexEnd) + "\n";
  return out;
}

namespace {

// Format 1: "T size name", or with its metadata
// "T<tab>size<tab>mode<tab>owner<tab>mtime<tab>name".
std::optional<Member> ParseFormat1Member(std::string_view l) {
  if (l.size() < 4 || (l[1] != ' ' && l[1] != '\t')) return std::nullopt;
  const char sep = l[1];
  Member m;
  m.type = l[0];
  std::string_view rest = l.substr(2);
  auto field = [&](std::string& into) {
    size_t at = rest.find(sep);
    if (at == std::string_view::npos) return false;
    into = std::string(rest.substr(0, at));
    rest.remove_prefix(at + 1);
    return true;
  };
  std::string size;
  if (!field(size) || !ParseDecimal(size, m.size)) return std::nullopt;
  if (sep == '\t' && (!field(m.mode) || !field(m.owner) || !field(m.mtime) || m.mode.empty()))
    return std::nullopt;
  m.name = std::string(rest);
  if (m.name.empty()) return std::nullopt;
  return m;
}

// Format 2: "T<tab>size<tab>block<tab>mode<tab>owner<tab>mtime<tab>name".
std::optional<Member> ParseFormat2Member(std::string_view l) {
  if (l.size() < 4 || l[1] != '\t') return std::nullopt;
  Member m;
  m.type = l[0];
  std::string_view rest = l.substr(2);
  auto field = [&]() -> std::optional<std::string_view> {
    size_t at = rest.find('\t');
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view f = rest.substr(0, at);
    rest.remove_prefix(at + 1);
    return f;
  };
  auto size = field(), block = field(), mode = field(), owner = field(), mtime = field();
  if (!mtime || !ParseDecimal(*size, m.size) || !ParseDecimal(*block, m.block)) return std::nullopt;
  m.mode = std::string(*mode);
  m.owner = std::string(*owner);
  m.mtime = std::string(*mtime);
  m.name = std::string(rest);
  if (m.name.empty()) return std::nullopt;
  return m;
}

}  // namespace

std::optional<Member> ParseIndexMember(std::string_view line, int format) {
  return format >= 2 ? ParseFormat2Member(line) : ParseFormat1Member(line);
}

std::optional<IndexHead> ParseIndexHead(const std::vector<std::string_view>& lines, size_t& next) {
  if (lines.empty() || lines[0] != "zob-tape archive") return std::nullopt;
  IndexHead head;
  Index& x = head.header;
  size_t i = 1;
  bool haveMembers = false;
  std::string baseText;
  for (; i < lines.size() && !haveMembers; ++i) {
    std::string_view l = lines[i];
    size_t sp = l.find(' ');
    std::string_view key = l.substr(0, sp);
    std::string_view val = sp == std::string_view::npos ? std::string_view{} : l.substr(sp + 1);
    uint64_t n = 0;
    if (key == "format") {
      if (!ParseDecimal(val, n) || n < 1 || n > static_cast<uint64_t>(kFramedIndexFormat)) return std::nullopt;
      head.format = static_cast<int>(n);
    } else if (key == "frames") {
      if (!ParseDecimal(val, n)) return std::nullopt;
      if (!head.framed) head.framed.emplace();
      head.framed->frames = n;
    } else if (key == "frame-table") {
      if (!ParseDecimal(val, n)) return std::nullopt;
      if (!head.framed) head.framed.emplace();
      head.framed->tableBytes = n;
    } else if (key == "drive") {
      auto d = ParseDriveLetter(val);
      if (!d) return std::nullopt;
      x.drive = *d;
    } else if (key == "dir") {
      x.dir = std::string(val);
    } else if (key == "kind") {
      if (val != "full" && val != "modified") return std::nullopt;
      x.modified = val == "modified";
    } else if (key == "set") {
      // 0: unknown, in the index of a back-up that was ended early
      auto s = val == "0" ? std::optional<int>(0) : ParseSetNumber(val);
      if (!s) return std::nullopt;
      x.set = *s;
    } else if (key == "date") {
      x.date = std::string(val);
    } else if (key == "bytes") {
      if (!ParseDecimal(val, x.bytes)) return std::nullopt;
    } else if (key == "files") {
      if (!ParseDecimal(val, x.files)) return std::nullopt;
    } else if (l == "ended early") {
      x.complete = false;
    } else if (key.starts_with("base-")) {
      baseText += std::string(l.substr(5)) + "\n";
    } else if (key == "backup") {
      x.backup = std::string(val);
    } else if (key == "part") {
      auto p = ParseArchivePart(val);
      if (!p || p->number != static_cast<int>(x.parts.size()) + 1) return std::nullopt;
      if (!x.parts.empty() && p->tarStart != x.parts.back().tarStart + x.parts.back().tarBytes) return std::nullopt;
      x.parts.push_back(std::move(*p));
    } else if (key == "members") {
      if (!ParseDecimal(val, head.count)) return std::nullopt;
      haveMembers = true;
    }
  }
  if (!haveMembers) return std::nullopt;
  // A list in frames says where they are, and only such a list does.
  if ((head.format >= kFramedIndexFormat) != head.framed.has_value()) return std::nullopt;
  if (!baseText.empty()) {
    x.base = ParseBase(baseText);
    if (!x.base) return std::nullopt;
  }
  next = i;
  return head;
}

std::optional<Index> ParseIndex(std::string_view text) {
  auto lines = SplitLines(text);
  size_t i = 0;
  auto head = ParseIndexHead(lines, i);
  if (!head || head->framed || head->count > lines.size()) return std::nullopt;  // frames are read from a file
  Index x = std::move(head->header);
  for (uint64_t k = 0; k < head->count; ++k, ++i) {
    if (i >= lines.size()) return std::nullopt;
    auto m = ParseIndexMember(lines[i], head->format);
    if (!m) return std::nullopt;
    x.members.push_back(std::move(*m));
  }
  // A cut index is no index: its last line must be there.
  if (i >= lines.size() || lines[i] != kIndexEnd) return std::nullopt;
  return x;
}

}  // namespace zobtape
