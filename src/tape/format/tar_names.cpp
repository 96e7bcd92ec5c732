/*
 * Turns names into escaped text and back, and makes other text fit to print. Quoting and unquoting
 * work byte by byte and know nothing of UTF-8. Printable decodes UTF-8 to tell a control from a
 * character, and leaves backslashes alone, so its result cannot be reliably unquoted.
 */
#include "tape/format/tar_names.h"

#include <cstdint>
#include <cstdio>

namespace zobtape {

std::string UnquoteTarName(std::string_view q) {
  std::string out;
  out.reserve(q.size());
  for (size_t i = 0; i < q.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (q[i] != '\\' || i + 1 >= q.size()) {
      out += q[i];
      continue;
    }
    char c = q[++i];
    if (c >= '0' && c <= '7') {
      // At most three octal digits are taken: \101 gives 1*64 + 0*8 + 1 = 65, and a fourth digit
      // is plain text.
      int v = 0, n = 0;
      while (n < 3 && i < q.size() && q[i] >= '0' && q[i] <= '7') {
        v = v * 8 + (q[i] - '0');
        ++i;
        ++n;
      }
      // The digit loop ends one past the last digit, and the for loop steps once more.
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
          // Three digits every time, so a digit that follows in the name is not read into the
          // escape: byte 1 and then "7" give \0017.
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
  // Leads above 0xF4 got length 3 on the line before and are refused here, as is a sequence cut
  // off by the end of the text.
  if (lead > 0xF4 || len == 0 || i + len > s.size()) return 0;
  cp = lead & (0xFF >> (len + 1));
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // The least code point for each length refuses overlong forms: E0 80 80 decodes to 0, below
  // 0x800.
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

void Escape(std::string& out, std::string_view bytes, char replacement) {
  // One replacement stands for the whole sequence, so a two-byte control becomes one character.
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
      if (c < 0x20 || c == 0x7F)
        Escape(out, text.substr(i, 1), replacement);
      else
        out += static_cast<char>(c);
      ++i;
      continue;
    }
    uint32_t cp = 0;
    size_t len = Utf8At(text, i, cp);
    if (len == 0) {
      // A byte of no character: a C1 control to a terminal of 8 bits.
      if (c <= 0x9F)
        Escape(out, text.substr(i, 1), replacement);
      else
        out += static_cast<char>(c);
      // Only one byte is passed over, so a character right after a stray byte is still found.
      ++i;
    } else {
      // C2 9B decodes to 0x9B, a C1 control, and comes out as \302\233.
      if (cp <= 0x9F)
        Escape(out, text.substr(i, len), replacement);
      else
        out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

}  // namespace zobtape
