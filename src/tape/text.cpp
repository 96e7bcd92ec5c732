#include "tape/text.h"

#include "tape/digest.h"

#include "tape/member_check.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace zobtape {
// The returned views point into text, so the caller must keep that text alive while it uses them.
// One CR is dropped from the end of a line; a CR elsewhere in the line stays, which ParseLabel
// relies on to refuse it.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines = zob::SplitLines(text);
  for (std::string_view& line : lines)
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return lines;
}

// Accepts digits only: no sign, no blanks, no empty string. out is written only on success, so a
// caller's default survives a failure.
bool ParseDecimal(std::string_view s, uint64_t& out) {
  // The largest number of 19 digits, 9999999999999999999, is below 2^64, so the sum further down
  // cannot overflow. Numbers of 20 digits are refused, even those that would fit.
  if (s.empty() || s.size() > 19) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  out = v;
  return true;
}

namespace {

// Splits off the next field separated by blanks.
std::string_view NextField(std::string_view& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  size_t start = i;
  while (i < s.size() && s[i] != ' ') ++i;
  std::string_view f = s.substr(start, i - start);
  // The blank that ended the field stays at the front of s; ParseListingLine needs it to tell
  // where the name begins. At the end of the text the field comes back empty.
  s.remove_prefix(i);
  return f;
}

}  // namespace

std::string Duration(double seconds) {
  // Written as a negated comparison so that NaN is caught along with negative figures. The upper
  // limit also keeps the rounding within the range of long.
  if (!(seconds >= 0) || seconds > 1e7) return "--:--";
  // Rounding comes before the split into units, so 59.6 gives "1:00" and never "0:60"; 3725 gives
  // "1:02:05".
  long s = std::lround(seconds);
  char buf[32];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

std::string Rate(double bytesPerSecond) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f MB/s", bytesPerSecond / 1048576.0);
  return buf;
}

// Undoes tar's escape quoting, the inverse of QuoteTarName. The result is raw bytes and may hold
// line ends or bytes that are not valid UTF-8.
std::string UnquoteTarName(std::string_view q) {
  std::string out;
  out.reserve(q.size());
  for (size_t i = 0; i < q.size(); ++i) {
    // A backslash that is the last character has nothing to escape and is kept as it is.
    if (q[i] != '\\' || i + 1 >= q.size()) {
      out += q[i];
      continue;
    }
    char c = q[++i];
    if (c >= '0' && c <= '7') {
      int v = 0, n = 0;
      // Reads one to three octal digits and no more: "\0017" is byte 1 followed by the character
      // 7.
      while (n < 3 && i < q.size() && q[i] >= '0' && q[i] <= '7') {
        v = v * 8 + (q[i] - '0');
        ++i;
        ++n;
      }
      // The digit loop stops one past the last digit, and the for loop steps on once more; without
      // this step back the character after the escape would be lost.
      --i;
      out += static_cast<char>(v);
      continue;
    }
    switch (c) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'v': out += '\v'; break;
      case '?': out += '\177'; break;
      default: out += c; break;  // \\ and anything else stands for itself
    }
  }
  return out;
}

std::string QuoteTarName(std::string_view raw) {
  std::string out;
  // The unsigned type matters: with a signed char, bytes from 128 up would be negative and fall
  // under the test for control characters. As it is they pass through unchanged, so UTF-8 names
  // stay readable.
  for (unsigned char c : raw) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\v': out += "\\v"; break;
      case 127: out += "\\?"; break;
      default:
        if (c < 32) {
          char buf[8];
          // Three digits are written every time, so a digit that follows in the name is not taken
          // into the escape when it is read back. Byte 27 becomes "\033".
          std::snprintf(buf, sizeof buf, "\\%03o", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

namespace {

// The length of the well-formed UTF-8 sequence at s[i] and its code point;
// 0 when there is none.
size_t Utf8At(std::string_view s, size_t i, uint32_t& cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = b(i);
  size_t len = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
  if (lead > 0xF4 || len == 0 || i + len > s.size()) return 0;
  cp = lead & (0xFF >> (len + 1));
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

void Escape(std::string& out, std::string_view bytes, char replacement) {
  if (replacement) {
    out += replacement;
    return;
  }
  for (unsigned char c : bytes) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\%03o", c);
    out += buf;
  }
}

}  // namespace

std::string Printable(std::string_view text, char replacement) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) Escape(out, text.substr(i, 1), replacement);
      else out += static_cast<char>(c);
      ++i;
      continue;
    }
    uint32_t cp = 0;
    size_t len = Utf8At(text, i, cp);
    if (len == 0) {
      // A byte of no character: a C1 control to a terminal of 8 bits.
      if (c <= 0x9F) Escape(out, text.substr(i, 1), replacement);
      else out += static_cast<char>(c);
      ++i;
    } else {
      if (cp <= 0x9F) Escape(out, text.substr(i, len), replacement);
      else out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

// Sizes and positions in an archive are added up and rounded to blocks:
// figures beyond this are garbled lines, not members.
constexpr uint64_t kMaxArchiveBytes = uint64_t{1} << 62;

// Takes off the "block N: " that tar's -R option puts before a line. "block 12: -rw-r--r-- ..."
// stores 12 and returns the text from "-rw" on. When the prefix is missing or malformed, the whole
// line comes back and *block is left alone; block may be null.
std::string_view WithoutBlockNumber(std::string_view line, uint64_t* block) {
  if (!line.starts_with("block ")) return line;
  size_t colon = line.find(": ");
  uint64_t n = 0;
  if (colon == std::string_view::npos || !ParseDecimal(line.substr(6, colon - 6), n)) return line;
  // Past where an archive's byte offsets fit: not one of tar's block numbers.
  if (n > kMaxArchiveBytes / 512) return line;
  if (block) *block = n;
  return line.substr(colon + 2);
}

// Works from left to right, each NextField eating into rest, until only the name is left. The name
// is not cut at blanks, since it may hold them, and it stays escaped, with any link target still
// attached; MemberPath separates that. Lines that are not listing lines fail one of the shape
// checks and give nullopt, so warnings and other chatter are not taken for members.
std::optional<Member> ParseListingLine(std::string_view line) {
  // drwxr-xr-x root/root         0 2026-12-22 12:26 ./sub/
  // crw-rw-rw- root/root       1,3 2026-12-22 12:26 ./null
  uint64_t block = 0;
  std::string_view rest = WithoutBlockNumber(line, &block);
  std::string_view mode = NextField(rest);
  // Only a minimum length is asked for, because tar may add a mark such as "+" after the ten mode
  // characters when a member has an access control list.
  if (mode.size() < 10 || std::string_view("-dlbcphsCDMNSV").find(mode[0]) == std::string_view::npos)
    return std::nullopt;
  for (size_t i = 1; i < 10; ++i)
    if (std::string_view("rwxsStTlL-").find(mode[i]) == std::string_view::npos) return std::nullopt;
  std::string_view owner = NextField(rest);
  if (owner.empty()) return std::nullopt;
  std::string_view size = NextField(rest);
  // Device numbers may be written "1, 3" with a blank.
  if (!size.empty() && size.back() == ',') {
    // With "1, 3" the size field is "1,"; the minor number has to be consumed here or it would be
    // read as the date and shift every field after it.
    std::string_view minor = NextField(rest);
    if (minor.empty()) return std::nullopt;
    size = "0";
  }
  std::string_view date = NextField(rest);
  std::string_view time = NextField(rest);
  // A loose check of shape, not of the calendar: it is enough to notice that the fields are not
  // where they should be.
  if (date.size() < 8 || time.size() < 4 || time.find(':') == std::string_view::npos)
    return std::nullopt;
  if (rest.empty() || rest.front() != ' ') return std::nullopt;
  // Removes the single blank that separates time and name; the loop below then takes off padding,
  // but stops before it would empty the name.
  rest.remove_prefix(1);
  // Full times are padded with blanks to the width of nanoseconds (whose
  // trailing zeros are dropped). The names of zob-tape's archives all start
  // with "./", never with a blank.
  while (rest.size() > 1 && rest.front() == ' ') rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  Member m;
  m.type = mode.front();
  // Device numbers written as "1,3" stand in the size column; a device has no data, so its size is
  // 0.
  if (size.find(',') != std::string_view::npos) {
    m.size = 0;
  } else if (!ParseDecimal(size, m.size) || m.size > kMaxArchiveBytes) {
    return std::nullopt;
  }
  m.name = std::string(rest);
  m.mode = std::string(mode);
  m.owner = std::string(owner);
  // The archive keeps whole seconds; tar shows the disk's nanoseconds while
  // it writes.
  m.mtime = std::string(date) + " " + std::string(time.substr(0, time.find('.')));
  m.block = block;
  return m;
}

// Gives the real path of a member, without its link target and unescaped. The type decides whether
// a marker is looked for, so a plain file named "a -> b" keeps its whole name, while a symbolic
// link listed as "a -> b" gives "a".
std::string MemberPath(const Member& m) {
  std::string_view name = m.name;
  if (m.type == 'l') {
    size_t at = name.rfind(" -> ");
    if (at != std::string_view::npos) name = name.substr(0, at);
  } else if (m.type == 'h') {
    size_t at = name.rfind(" link to ");
    if (at != std::string_view::npos) name = name.substr(0, at);
  }
  return UnquoteTarName(name);
}

std::vector<std::string> CheckMembers(const std::vector<Member>& written,
                                      const std::vector<Member>& listed) {
  return CheckMemberLists(written, listed);
}

// Returns the unescaped name of the file a tar message is about, or nullopt when the message is
// not one of the listed reasons. The wording is matched literally, so it depends on tar speaking
// English.
std::optional<std::string> SkippedFile(std::string_view line) {
  constexpr std::string_view kPrefix = "tar: ";
  if (!line.starts_with(kPrefix)) return std::nullopt;
  line.remove_prefix(kPrefix.size());
  // The name may itself hold ": ", so the reason is looked for from the end.
  static constexpr std::string_view kReasons[] = {
      ": file changed as we read it",
      ": File removed before we read it",
      ": File shrank by ",
      ": Warning: Cannot stat: ",
      ": Cannot stat: ",
      ": Warning: Cannot open: ",
      ": Cannot open: ",
      ": Warning: Read error at byte ",
      ": Read error at byte ",
      ": Warning: Cannot read: ",
      ": Cannot read: ",
      ": Warning: Cannot savedir: ",
      ": Cannot savedir: ",
      ": Warning: Cannot opendir: ",
      ": Cannot opendir: ",
      ": Warning: Cannot readlink: ",
      ": Cannot readlink: ",
      ": Warning: Cannot close: ",
      ": Cannot close: ",
      ": Warning: Cannot seek: ",
      ": Cannot seek: ",
      ": socket ignored",
  };
  size_t best = std::string_view::npos;
  for (std::string_view r : kReasons) {
    size_t at = line.rfind(r);
    // A match at position 0 would leave an empty name.
    if (at == std::string_view::npos || at == 0) continue;
    // A reason that ends the message must end the line.
    if (r.back() != ' ' && at + r.size() != line.size()) continue;
    // The leftmost match wins because the shorter reasons are also found inside the longer ones.
    // In "./a: Warning: Cannot stat: ..." the long reason is at 3 and ": Cannot stat: " at 12;
    // taking the latter would give the name "./a: Warning".
    if (best == std::string_view::npos || at < best) best = at;
  }
  if (best == std::string_view::npos) return std::nullopt;
  return UnquoteTarName(line.substr(0, best));
}

// Puts a member name from the archive under dir: "/mnt/c/" and "./sub/x" give "/mnt/c/sub/x". The
// archive's root, "." or "./", gives dir itself without its trailing slash, and a dir of "/" does
// not lead to a double slash.
std::string JoinDrivePath(const std::string& dir, const std::string& member) {
  std::string_view m = member;
  while (m.starts_with("./")) m.remove_prefix(2);
  if (m == ".") m = {};
  std::string out = dir;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  if (m.empty()) return out;
  if (out != "/") out += '/';
  out += m;
  return out;
}

TapeStatus ParseMtStatus(std::string_view text) {
  TapeStatus st;
  for (std::string_view line : SplitLines(text)) {
    if (line.starts_with("File number=")) {
      uint64_t v = 0;
      std::string_view rest = line.substr(12);
      size_t comma = rest.find(',');
      // A number no cartridge can reach is a garbled report: not known.
      if (ParseDecimal(rest.substr(0, comma), v) && v <= static_cast<uint64_t>(INT32_MAX))
        st.fileNumber = static_cast<int>(v);
      constexpr std::string_view kBlock = " block number=";
      if (comma != std::string_view::npos && rest.substr(comma + 1).starts_with(kBlock)) {
        std::string_view b = rest.substr(comma + 1 + kBlock.size());
        if (ParseDecimal(b.substr(0, b.find(',')), v) && v <= static_cast<uint64_t>(INT32_MAX))
          st.blockNumber = static_cast<int>(v);
      }
      continue;
    }
    constexpr std::string_view kSoft = "Soft error count since last status=";
    if (line.starts_with(kSoft)) {
      uint64_t v = 0;
      if (ParseDecimal(line.substr(kSoft.size()), v) && v <= static_cast<uint64_t>(INT32_MAX))
        st.softErrors = static_cast<long>(v);
      continue;
    }
    // The status bits: " BOT ONLINE IM_REP_EN" on the line after
    // "General status bits on (...)".
    std::string_view rest = line;
    while (true) {
      std::string_view word = NextField(rest);
      if (word.empty()) break;
      if (word == "ONLINE") st.online = true;
      else if (word == "DR_OPEN") st.doorOpen = true;
      else if (word == "BOT") st.bot = true;
      else if (word == "EOF") st.eof = true;
      else if (word == "EOD") st.eod = true;
      else if (word == "WR_PROT") st.writeProtected = true;
    }
  }
  return st;
}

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

// The compressed size as a rounded share of the uncompressed one: 25 of 100 bytes gives "25%".
// Data that grows gives more than 100%. The zero test avoids a division by zero.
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
    } else {
      return std::nullopt;
    }
  }
  if (!haveSet) return std::nullopt;
  return label;
}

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
  // This is the field order ParseFormat2Member reads; changing it calls for a new format number,
  // or existing indexes would be misread.
  out += '\t' + std::to_string(m.size) + '\t' + std::to_string(m.block) + '\t' + m.mode + '\t' + m.owner +
         '\t' + m.mtime + '\t' + m.name + '\n';
  return out;
}

std::string FormatIndex(const Index& x) {
  std::string out = FormatIndexHeader(x, x.members.size());
  for (const Member& m : x.members) out += FormatIndexMember(m);
  // The end mark lets ParseIndex tell a whole index from one that was cut off.
  out += std::string(kIndexEnd) + "\n";
  return out;
}

std::string FormatBase(const BaseRecord& b) {
  return "set " + std::to_string(b.set) + "\ncartridge " + b.cartridge + "\nid " + b.cartridgeId +
         "\narchive " + std::to_string(b.archive) + "\ndate " + b.date + "\n";
}

// Stricter than the label and index headers: an unknown key or a line without a blank is refused.
// Set, archive and a date that is not empty are required; cartridge and id may be missing. If a
// key is repeated, the last value counts.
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
  // Archive 0 is taken as having no number worth showing and is left out of the sentence.
  if (b.archive > 0) out += ", archive " + std::to_string(b.archive);
  return out + ")";
}

namespace {

// Format 1: "T size name", or with its metadata
// "T<tab>size<tab>mode<tab>owner<tab>mtime<tab>name".
std::optional<Member> ParseFormat1Member(std::string_view l) {
  if (l.size() < 4 || (l[1] != ' ' && l[1] != '\t')) return std::nullopt;
  // The second character tells the two layouts apart. In "- 12 my file" it is a blank, so size is
  // 12 and the name is all that follows, "my file"; mode, owner, time and block keep their initial
  // values.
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
  // Checking mtime covers all five: the declarations are evaluated in order, and a failed field
  // does not advance rest, so every later one fails too. The name is what remains after the fifth
  // tab.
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

namespace {
// The archive is always a file or a device here: a name with a colon
// ("vault:2026/..." of a relative TAPE) is never a host to connect to.
// zob-tape uses only drives it finds on this machine, so no remote drive is
// ever meant.
std::vector<std::string> TarBase(const std::string& mode, const std::string& archive) {
  return {"tar", mode, "-f", archive, "--force-local", "-b", std::to_string(kBlockingFactor)};
}
}  // namespace

// The listing options decide what ParseListingLine gets: -vv for full lines when creating, -R for
// block numbers, and escape quoting so that a name cannot break a line.
std::vector<std::string> TarCreate(const CreateArgs& a) {
  auto v = TarBase("-c", a.archive);
  v.insert(v.end(), {"-C", a.dir, "--one-file-system", "--ignore-failed-read",
                     "--warning=no-new-directory",
                     "--warning=no-xdev", "--quoting-style=escape", "--full-time", "--sparse",
                     "--xattrs", "--xattrs-include=*", "--acls", "--selinux",
                     // Extended attributes need the POSIX format; its
                     // per-member times would double the size of an archive
                     // of small files, and whole seconds are what the
                     // GNU format keeps too.
                     "--pax-option=delete=atime,delete=ctime,delete=mtime",
                     "--listed-incremental=" + a.snapshot,
                     // Where each member's header starts, so that a restore
                     // can go straight to it.
                     "-R", "-vv"});
  // These two affect only the patterns that come after them, so they must precede the --exclude
  // options. They make each exclude literal text matched from the start of the name, so a "*" in a
  // file name is no wildcard.
  if (!a.excludes.empty()) v.insert(v.end(), {"--anchored", "--no-wildcards"});
  for (const auto& e : a.excludes) v.push_back("--exclude=" + e);
  v.push_back("--");
  // Archiving "." is what makes the member names start with "./", on which ParseListingLine and
  // JoinDrivePath rely.
  v.push_back(".");
  return v;
}

// A single -v gives full lines when listing, unlike creating or comparing, which need -vv. Without
// -R there are no block numbers, so the members parsed from this have block 0.
std::vector<std::string> TarList(const std::string& archive) {
  auto v = TarBase("-t", archive);
  v.insert(v.end(), {"-v", "--quoting-style=escape", "--full-time", "--xattrs", "--acls"});
  return v;
}

std::vector<std::string> TarCompare(const std::string& archive, const std::string& dir) {
  auto v = TarBase("-d", archive);
  v.insert(v.end(), {"-C", dir, "--quoting-style=escape", "--full-time", "--xattrs", "--acls", "-R", "-vv"});
  return v;
}

std::vector<std::string> TarExtract(const std::string& archive, const std::string& dir,
                                    const std::vector<std::string>& members, bool incremental, bool owners) {
  auto v = TarBase("-x", archive);
  // Past zeros: a compressed frame that cannot be read is handed on as
  // zeros of its length, and what follows it is still to be had.
  v.insert(v.end(), {"-C", dir, "--quoting-style=escape", "--xattrs", "--xattrs-include=*", "--acls",
                     "--selinux", "--ignore-zeros"});
  if (incremental) v.push_back("--listed-incremental=/dev/null");
  if (!owners) v.insert(v.end(), {"--no-same-owner", "--no-same-permissions"});
  if (!members.empty()) {
    v.push_back("--");
    v.insert(v.end(), members.begin(), members.end());
  }
  return v;
}

std::vector<std::string> TarExtractToStdout(const std::string& archive, const std::string& member) {
  auto v = TarBase("-x", archive);
  v.insert(v.end(), {"-O", "--", member});
  return v;
}

std::vector<std::string> TarCreateFrom(const std::string& archive, const std::string& dir,
                                       const std::string& member) {
  auto v = TarBase("-c", archive);
  v.insert(v.end(), {"-C", dir, "--", member});
  return v;
}

// A negative count leaves the argument out for operations that take none; 0 is passed on as a real
// count.
std::vector<std::string> Mt(const std::string& device, const std::string& op, int count) {
  std::vector<std::string> v = {"mt", "-f", device, op};
  if (count >= 0) v.push_back(std::to_string(count));
  return v;
}

// Takes "c", "C", "c:" or "C:" and gives 'C'; only ASCII letters are accepted.
std::optional<char> ParseDriveLetter(std::string_view s) {
  if (s.size() == 2 && s[1] == ':') s.remove_suffix(1);
  if (s.size() != 1) return std::nullopt;
  char c = s[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c < 'A' || c > 'Z') return std::nullopt;
  return c;
}

// Exactly one digit from 1 to 8, so "08" and "0" are refused; ParseIndexHead admits its "0" on its
// own.
std::optional<int> ParseSetNumber(std::string_view s) {
  if (s.size() != 1 || s[0] < '1' || s[0] > '8') return std::nullopt;
  return s[0] - '0';
}

}  // namespace zobtape
