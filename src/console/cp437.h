// Code page 437: every code 0 to 255 is a glyph.
#pragma once
#include <cstdint>
#include <string>

namespace zob {

// The Unicode character shown for a code page 437 code (codes below 32 and
// 127 included: they are glyphs, never control characters).
char32_t Cp437ToUnicode(uint8_t code);
// The UTF-8 text of that character.
const std::string& Cp437ToUtf8(uint8_t code);
// The code page 437 code for a Unicode character: exact where one exists,
// else the nearest look-alike (DEC line drawing, U+00DF for 0xE1, U+00B5 for
// 0xE6 and so on), else '?'.
uint8_t UnicodeToCp437(char32_t ch);

}  // namespace zob
