/*
 * Translates between code page 437 and Unicode. The forward direction reads one glyph table,
 * directly or through a cached table of UTF-8 strings. The reverse direction searches a sorted map
 * made from the same glyphs plus a list of look-alikes, then falls back on rules for box drawing
 * and for Latin letters, and ends at '?'. Both lookup tables are built on first use and only read
 * afterwards.
 */
#include "console/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zob {
namespace {

// What each code looks like. Code 0 is a blank cell; 255 the no-break space.
// clang-format off
constexpr std::array<char32_t, 256> kGlyphs = {
    U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ',    U'!',    U'"',    U'#',    U'$',    U'%',    U'&',    U'\'',
    U'(',    U')',    U'*',    U'+',    U',',    U'-',    U'.',    U'/',
    U'0',    U'1',    U'2',    U'3',    U'4',    U'5',    U'6',    U'7',
    U'8',    U'9',    U':',    U';',    U'<',    U'=',    U'>',    U'?',
    U'@',    U'A',    U'B',    U'C',    U'D',    U'E',    U'F',    U'G',
    U'H',    U'I',    U'J',    U'K',    U'L',    U'M',    U'N',    U'O',
    U'P',    U'Q',    U'R',    U'S',    U'T',    U'U',    U'V',    U'W',
    U'X',    U'Y',    U'Z',    U'[',    U'\\',   U']',    U'^',    U'_',
    U'`',    U'a',    U'b',    U'c',    U'd',    U'e',    U'f',    U'g',
    U'h',    U'i',    U'j',    U'k',    U'l',    U'm',    U'n',    U'o',
    U'p',    U'q',    U'r',    U's',    U't',    U'u',    U'v',    U'w',
    U'x',    U'y',    U'z',    U'{',    U'|',    U'}',    U'~',    U'\u2302',
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};
// clang-format on

// Characters that have no code of their own but look like one.
// clang-format off
constexpr std::pair<char32_t, uint8_t> kLookAlikes[] = {
    {U'\u00A4', 15},   // currency sign: sun
    {U'\u00A6', 179},  {U'\u00A8', '"'},  {U'\u00A9', 'c'},  {U'\u00AD', '-'},
    {U'\u00AE', 'R'},  {U'\u00AF', '-'},  {U'\u00B3', '3'},  {U'\u00B4', '\''},
    {U'\u00B8', ','},  {U'\u00B9', '1'},  {U'\u00D7', 'x'},
    {U'\u00D8', 'O'},  {U'\u00F8', 'o'},  {U'\u00DE', 'P'},  {U'\u00FE', 'p'},
    {U'\u00D0', 'D'},  {U'\u00F0', 'd'},
    {U'\u03B2', 0xE1}, {U'\u03BC', 0xE6}, {U'\u2126', 0xEA}, {U'\u2211', 0xE4},
    {U'\u220F', 0xE3}, {U'\u2205', 0xED}, {U'\u2208', 0xEE}, {U'\u03D5', 0xED},
    {U'\u2218', 0xF8}, {U'\u2022', 7},    {U'\u25CF', 7},    {U'\u2219', 0xF9},
    {U'\u2212', '-'},  {U'\u2010', '-'},  {U'\u2011', '-'},  {U'\u2012', '-'},
    {U'\u2013', '-'},  {U'\u2014', 196},  {U'\u2015', 196},  {U'\u2018', '\''},
    {U'\u2019', '\''}, {U'\u201A', ','},  {U'\u201C', '"'},  {U'\u201D', '"'},
    {U'\u201E', '"'},  {U'\u2026', '.'},  {U'\u2032', '\''}, {U'\u2033', '"'},
    {U'\u2039', '<'},  {U'\u203A', '>'},  {U'\u2044', '/'},  {U'\u20AC', 'E'},
    {U'\u2122', 'T'},  {U'\u2260', '='},  {U'\u25C6', 4},
    {U'\u2666', 4},    {U'\u25B6', 16},   {U'\u25C0', 17},   {U'\u25B8', 16},
    {U'\u25C2', 17},   {U'\u25B4', 30},   {U'\u25BE', 31},   {U'\u25AA', 254},
    {U'\u25FC', 254},  {U'\u25A1', 9},
    // Scan-line characters of the DEC special graphics set.
    {U'\u23BA', 196},  {U'\u23BB', 196},  {U'\u23BC', 196},  {U'\u23BD', '_'},
    {U'\u240B', '?'},
};
// clang-format on

// Box drawing, U+2500 to U+257F: light and heavy lines fold into the
// single-line set, rounded corners into the square ones, dashes into lines.
uint8_t BoxLookAlike(char32_t ch) {
  // UnicodeToCp437 searches the exact glyphs first, so plain single and double lines do not get
  // here. Half-length stubs such as U+2574 become whole lines, as there is no code for half a one.
  switch (ch) {
    case U'\u2501':
    case U'\u2504':
    case U'\u2505':
    case U'\u2508':
    case U'\u2509':
    case U'\u254C':
    case U'\u254D':
    case U'\u2574':
    case U'\u2576':
    case U'\u2578':
    case U'\u257A':
    case U'\u257C':
    case U'\u257E': return 196;
    case U'\u2503':
    case U'\u2506':
    case U'\u2507':
    case U'\u250A':
    case U'\u250B':
    case U'\u254E':
    case U'\u254F':
    case U'\u2575':
    case U'\u2577':
    case U'\u2579':
    case U'\u257B':
    case U'\u257D':
    case U'\u257F': return 179;
    case U'\u250D':
    case U'\u250E':
    case U'\u250F':
    case U'\u256D': return 218;
    case U'\u2511':
    case U'\u2512':
    case U'\u2513':
    case U'\u256E': return 191;
    case U'\u2515':
    case U'\u2516':
    case U'\u2517':
    case U'\u2570': return 192;
    case U'\u2519':
    case U'\u251A':
    case U'\u251B':
    case U'\u256F': return 217;
    case U'\u2571': return '/';
    case U'\u2572': return '\\';
    case U'\u2573': return 'X';
    default: break;
  }
  // Each of these ranges starts just after the light form, which has its own code: U+251C is found
  // as 195 in the map, and its heavier variants U+251D to U+2523 join it here.
  if (ch >= U'\u251D' && ch <= U'\u2523') return 195;
  if (ch >= U'\u2525' && ch <= U'\u252B') return 180;
  if (ch >= U'\u252D' && ch <= U'\u2533') return 194;
  if (ch >= U'\u2535' && ch <= U'\u253B') return 193;
  if (ch >= U'\u253D' && ch <= U'\u254B') return 197;
  // Every box character without a code of its own has been matched above, so UnicodeToCp437 does
  // not get this answer for its box range.
  return '?';
}

// Latin letters with marks that code page 437 lacks: the plain letter.
uint8_t LatinLookAlike(char32_t ch) {
  // Indexed by distance from U+00C0: U+00C3 is entry 3, 'A'. Places whose character is already in
  // the map, such as U+00E9, are filled only to keep the later ones in position.
  static constexpr char kLatin1[] =
      "AAAAAAACEEEEIIII"   // U+00C0..U+00CF
      "DNOOOOOxOUUUUYPs"   // U+00D0..U+00DF
      "aaaaaaaceeeeiiii"   // U+00E0..U+00EF
      "dnooooo/ouuuuypy";  // U+00F0..U+00FF
  // 64 letters and the closing zero. A letter lost or added would shift all that follow it.
  static_assert(sizeof kLatin1 == 65);
  if (ch >= 0xC0 && ch <= 0xFF) return static_cast<uint8_t>(kLatin1[ch - 0xC0]);
  if (ch >= 0x100 && ch <= 0x17F) {
    // Latin Extended-A comes in pairs of capital and small letter.
    static constexpr char kExtA[] =
        "AaAaAaCcCcCcCcDd"
        "DdEeEeEeEeEeGgGg"
        "GgGgHhHhIiIiIiIi"
        "IiJjJjKkkLlLlLlL"
        "lLlNnNnNnnNnOoOo"
        "OoOoRrRrRrSsSsSs"
        "SsTtTtTtUuUuUuUu"
        "UuUuWwYyYZzZzZzs";
    static_assert(sizeof kExtA == 129);
    // The pairs do not always start on an even number: U+0138 stands alone, so U+0139 is a capital
    // although U+0101 is a small letter. Odd or even therefore cannot tell the case, and the table
    // has to be read entry by entry.
    return static_cast<uint8_t>(kExtA[ch - 0x100]);
  }
  return '?';
}

// The map from character to code, kept in a fixed array. Only the first size entries are in use;
// the array has room for every glyph and every look-alike, so filling it cannot run over. The
// entries in use have distinct characters and, once the constructor is done, are in ascending
// order, which Find depends on.
struct Reverse {
  std::array<std::pair<char32_t, uint8_t>, 256 + std::size(kLookAlikes)> map{};
  size_t size = 0;
  Reverse() {
    // Code 0 shows as a blank too, but a blank is code 32.
    for (int code = 255; code >= 1; --code)
      Put(kGlyphs[static_cast<size_t>(code)], static_cast<uint8_t>(code));
    // A character already present keeps its code, so a real glyph goes before a look-alike, and an
    // earlier look-alike before a later one. U+2022 is in both tables and stays a single entry.
    for (const auto& [ch, code] : kLookAlikes) {
      bool known = std::any_of(map.begin(), map.begin() + static_cast<long>(size),
                               [c = ch](const auto& e) { return e.first == c; });
      if (!known) map[size++] = {ch, code};
    }
    // Sorting stops at size: the unused tail holds zero characters, which would otherwise move to
    // the front and push real entries out of the searched part.
    std::sort(map.begin(), map.begin() + static_cast<long>(size));
  }
  // A second Put of the same character replaces its code. As the constructor counts down, the
  // lowest code would win, and going on to code 0 would turn a blank from 32 into 0.
  void Put(char32_t ch, uint8_t code) {
    for (size_t i = 0; i < size; ++i)
      if (map[i].first == ch) {
        map[i].second = code;
        return;
      }
    map[size++] = {ch, code};
  }
  int Find(char32_t ch) const {
    auto end = map.begin() + static_cast<long>(size);
    // The comparison looks at the character alone, so the 0 in the search pair has no effect.
    auto it = std::lower_bound(map.begin(), end, std::pair<char32_t, uint8_t>{ch, 0},
                               [](const auto& a, const auto& b) { return a.first < b.first; });
    // -1 stands apart from every stored code, since these run from 1 to 255.
    return it != end && it->first == ch ? it->second : -1;
  }
};

const Reverse& TheReverse() {
  // Built once, at the first call. The build compares each new entry with those before it, which
  // would be too slow to repeat for each character.
  static const Reverse r;
  return r;
}

// The first byte carries the length in its top bits, and each further byte carries six bits:
// U+2502 becomes E2 94 82. Surrogates and values beyond U+10FFFF are not checked for; the caller
// passes only entries of kGlyphs.
std::string EncodeUtf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

}  // namespace

// Codes 1 to 31 give their pictures, not control characters: code 10 is U+25D9, not a line feed.
// Any uint8_t is a valid index.
char32_t Cp437ToUnicode(uint8_t code) { return kGlyphs[code]; }

const std::string& Cp437ToUtf8(uint8_t code) {
  // The strings live as long as the program, so the returned reference stays good.
  static const auto table = [] {
    std::array<std::string, 256> t;
    for (size_t i = 0; i < t.size(); ++i) t[i] = EncodeUtf8(kGlyphs[i]);
    return t;
  }();
  return table[code];
}

uint8_t UnicodeToCp437(char32_t ch) {
  // The map has to come before the fallbacks: U+00E9 has code 130, but LatinLookAlike would
  // flatten it to 'e'. Codes 1 to 255 sent through Cp437ToUnicode come back unchanged, while 0
  // comes back as 32.
  int code = TheReverse().Find(ch);
  if (code >= 0) return static_cast<uint8_t>(code);
  if (ch >= 0x2500 && ch <= 0x257F) return BoxLookAlike(ch);
  if (ch >= 0xC0 && ch <= 0x17F) return LatinLookAlike(ch);
  // Control characters end here too, as the map has no entry for them. A caller cannot tell this
  // answer from a real question mark.
  return '?';
}

}  // namespace zob
