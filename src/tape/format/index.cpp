#include "tape/format/index.h"

#include "tape/format/fields.h"
#include "tape/format/listing.h"
#include "tape/format/base_record.h"
#include "tape/format/record_fields.h"

namespace zobtape {

namespace {

// The head's own fields; its format, its base record and its count of
// members frame them.
constexpr RecordField<Index> kIndexFields[] = {
    {.key = "drive",
     .write = [](const Index& x, FieldValues& v) { v.push_back(std::string(1, x.drive)); },
     .read =
         [](std::string_view s, Index& x) {
           auto d = ParseDriveLetter(s);
           if (d) x.drive = *d;
           return d.has_value();
         }},
    {.key = "dir",
     .write = [](const Index& x, FieldValues& v) { v.push_back(x.dir); },
     .read =
         [](std::string_view s, Index& x) {
           x.dir = std::string(s);
           return true;
         }},
    {.key = "kind",
     .write = [](const Index& x, FieldValues& v) { v.push_back(x.modified ? "modified" : "full"); },
     .read =
         [](std::string_view s, Index& x) {
           x.modified = s == "modified";
           return s == "full" || s == "modified";
         }},
    // 0: unknown, in the index of a back-up that was ended early
    {.key = "set",
     .write = [](const Index& x, FieldValues& v) { v.push_back(std::to_string(x.set)); },
     .read =
         [](std::string_view s, Index& x) {
           auto set = s == "0" ? std::optional<int>(0) : ParseSetNumber(s);
           if (set) x.set = *set;
           return set.has_value();
         }},
    {.key = "date",
     .write = [](const Index& x, FieldValues& v) { v.push_back(x.date); },
     .read =
         [](std::string_view s, Index& x) {
           x.date = std::string(s);
           return true;
         }},
    {.key = "bytes",
     .write = [](const Index& x, FieldValues& v) { v.push_back(std::to_string(x.bytes)); },
     .read = [](std::string_view s, Index& x) { return ParseDecimal(s, x.bytes); }},
    {.key = "files",
     .write = [](const Index& x, FieldValues& v) { v.push_back(std::to_string(x.files)); },
     .read = [](std::string_view s, Index& x) { return ParseDecimal(s, x.files); }},
    // "ended early"; any other word after "ended" says nothing.
    {.key = "ended",
     .write =
         [](const Index& x, FieldValues& v) {
           if (!x.complete) v.push_back("early");
         },
     .read =
         [](std::string_view s, Index& x) {
           if (s == "early") x.complete = false;
           return true;
         }},
};

// Of a back-up that spans cartridges, after the base record: its id and
// its parts, in order, each starting where the one before it ends. Of one
// in one part on a tape, the digest of its archive.
constexpr RecordField<Index> kSpanFields[] = {
    {.key = "digest",
     .write =
         [](const Index& x, FieldValues& v) {
           if (!x.digest.empty()) v.push_back(x.digest);
         },
     .read =
         [](std::string_view s, Index& x) {
           x.digest = std::string(s);
           return s.size() == 64;
         }},
    {.key = "backup",
     .write =
         [](const Index& x, FieldValues& v) {
           if (!x.backup.empty()) v.push_back(x.backup);
         },
     .read =
         [](std::string_view s, Index& x) {
           x.backup = std::string(s);
           return true;
         }},
    {.key = "part",
     .write =
         [](const Index& x, FieldValues& v) {
           for (const ArchivePart& p : x.parts) v.push_back(FormatArchivePart(p));
         },
     .read =
         [](std::string_view s, Index& x) {
           auto p = ParseArchivePart(s);
           if (!p || p->number != static_cast<int>(x.parts.size()) + 1) return false;
           if (!x.parts.empty() && p->tarStart != x.parts.back().tarStart + x.parts.back().tarBytes)
             return false;
           x.parts.push_back(std::move(*p));
           return true;
         },
     .repeats = true},
};

// Where the frames of a list in frames are, last before its members.
constexpr RecordField<FramedList> kFramedFields[] = {
    {.key = "frames",
     .write = [](const FramedList& f, FieldValues& v) { v.push_back(std::to_string(f.frames)); },
     .read = [](std::string_view s, FramedList& f) { return ParseDecimal(s, f.frames); }},
    {.key = "frame-table",
     .write = [](const FramedList& f, FieldValues& v) { v.push_back(std::to_string(f.tableBytes)); },
     .read = [](std::string_view s, FramedList& f) { return ParseDecimal(s, f.tableBytes); }},
};

constexpr std::string_view kIndexHead = "zob-tape archive";
constexpr std::string_view kBasePrefix = "base-";

}  // namespace

std::string FormatIndexHeader(const Index& x, uint64_t memberCount, const std::optional<FramedList>& framed) {
  std::string out = std::string(kIndexHead) + "\n";
  out += "format " + std::to_string(framed ? kFramedIndexFormat : kIndexFormat) + "\n";
  out += WriteFields<Index>(kIndexFields, x);
  if (x.base) {
    const std::string base = FormatBase(*x.base);
    for (auto line : SplitLines(base)) out += std::string(kBasePrefix) + std::string(line) + "\n";
  }
  out += WriteFields<Index>(kSpanFields, x);
  if (framed) out += WriteFields<FramedList>(kFramedFields, *framed);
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

namespace {

// The lines of an index's header read one at a time into head. Lines it
// does not know are passed over; of a field given twice the last one holds.
class HeadReader {
 public:
  enum class Line { Read, Members, Damaged };
  explicit HeadReader(IndexHead& head) : head_(head) {}

  Line Read(std::string_view l) {
    size_t sp = l.find(' ');
    std::string_view key = l.substr(0, sp);
    std::string_view val = sp == std::string_view::npos ? std::string_view{} : l.substr(sp + 1);
    uint64_t n = 0;
    if (key == "format") {
      if (!ParseDecimal(val, n) || n < 1 || n > static_cast<uint64_t>(kFramedIndexFormat))
        return Line::Damaged;
      head_.format = static_cast<int>(n);
    } else if (key.starts_with(kBasePrefix)) {
      baseText_ += std::string(l.substr(kBasePrefix.size())) + "\n";
    } else if (key == "members") {
      return ParseDecimal(val, head_.count) ? Line::Members : Line::Damaged;
    } else if (fields_.Read(key, val, head_.header) == FieldRead::Damaged ||
               span_.Read(key, val, head_.header) == FieldRead::Damaged) {
      return Line::Damaged;
    } else if (const FieldRead f = frames_.Read(key, val, framed_); f == FieldRead::Damaged) {
      return Line::Damaged;
    } else if (f == FieldRead::Read) {
      head_.framed = framed_;
    }
    return Line::Read;
  }

  // Once the members line came: whether what the lines said adds up (the
  // base record they hold is read then).
  bool Finish() {
    // A list in frames says where they are, and only such a list does.
    if ((head_.format >= kFramedIndexFormat) != head_.framed.has_value()) return false;
    if (baseText_.empty()) return true;
    head_.header.base = ParseBase(baseText_);
    return head_.header.base.has_value();
  }

 private:
  IndexHead& head_;
  FieldReader<Index> fields_{kIndexFields, FieldReader<Index>::Repeats::LastHolds};
  FieldReader<Index> span_{kSpanFields, FieldReader<Index>::Repeats::LastHolds};
  FieldReader<FramedList> frames_{kFramedFields, FieldReader<FramedList>::Repeats::LastHolds};
  FramedList framed_;
  std::string baseText_;
};

}  // namespace

std::optional<IndexHead> ParseIndexHead(const std::vector<std::string_view>& lines, size_t& next) {
  if (lines.empty() || lines[0] != kIndexHead) return std::nullopt;
  IndexHead head;
  HeadReader reader(head);
  size_t i = 1;
  HeadReader::Line got = HeadReader::Line::Read;
  while (i < lines.size() && got == HeadReader::Line::Read) got = reader.Read(lines[i++]);
  if (got != HeadReader::Line::Members || !reader.Finish()) return std::nullopt;
  next = i;
  return head;
}

std::optional<Index> ParseIndex(std::string_view text) {
  auto lines = SplitLines(text);
  size_t i = 0;
  auto head = ParseIndexHead(lines, i);
  if (!head || head->framed || head->count > lines.size())
    return std::nullopt;  // frames are read from a file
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
