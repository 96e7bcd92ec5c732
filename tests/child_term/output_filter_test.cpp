// What of a child's output reaches the emulator: text and well-formed
// sequences pass, whatever the emulator cannot take is dropped, whatever
// the split.
#include "child_term/output_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace zob {
namespace {

// Runs the input through a new filter in one piece, so no state is carried from one case to the
// next.
std::string Filtered(std::string_view in) {
  OutputFilter f;
  std::string out;
  f.Filter(in, out);
  return out;
}

// Limits are either cut or refused: a count of 99999999 becomes 9999 and a repeat of 500 becomes
// 80, while 17 parameters or 100 digits drop the whole sequence. A control inside a sequence drops
// the sequence but still passes itself if it is one the screen takes, as "\n" does. A repeat
// passes only with a single-byte character before it to repeat.
TEST(OutputFilter, PassesWhatAScreenNeedsAndDropsTheRest) {
  struct Case {
    const char* name;
    // Strings rather than pointers, because one input holds a NUL and must be given its length of
    // 7.
    std::string in, out;
  } cases[] = {
      {"text and UTF-8", "Tape \xe2\x94\x80 ok\r\n", "Tape \xe2\x94\x80 ok\r\n"},
      {"C1 controls as UTF-8",
       "\xc2\x80\x1b[J\xc2\x9b"
       "2J\xc2\x85"
       "a\xc2\xa0",
       "\x1b[J2Ja\xc2\xa0"},
      {"malformed UTF-8",
       "\xc0\x80\xe0\x80\xaf\xed\xa0\x80\xf4\x90\x80\x80\xff\x80"
       "a\xe2\x94"
       "b",
       "ab"},
      {"four-byte UTF-8", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"bell, backspace, tab", "a\a\b\tb\v\f", "a\a\b\tb\v\f"},
      {"other controls and DEL",
       std::string("a\x00\x01\x0e\x0f\x7f"
                   "b",
                   7),
       "ab"},
      {"cursor, colours, modes", "\x1b[5;10H\x1b[1;38;5;196m\x1b[?1049h\x1b[?25l",
       "\x1b[5;10H\x1b[1;38;5;196m\x1b[?1049h\x1b[?25l"},
      {"escape sequences",
       "\x1b"
       "7\x1b(0q\x1b(B\x1b"
       "8\x1b#8\x1b"
       "c",
       "\x1b"
       "7\x1b(0q\x1b(B\x1b"
       "8\x1b#8\x1b"
       "c"},
      {"huge counts are cut", "\x1b[99999999S\x1b[0000012;00080H", "\x1b[9999S\x1b[12;80H"},
      {"too many parameters", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17mX", "X"},
      {"a marker after a number", "\x1b[1?25hX", "X"},
      {"a parameter after an intermediate", "\x1b[1 2qX", "X"},
      {"an overlong sequence", "\x1b[" + std::string(100, '1') + "mX", "X"},
      {"repeat after a character, within the line", "x\x1b[3b-\x1b[500b", "x\x1b[3b-\x1b[80b"},
      {"repeat with nothing before it", "\x1b[b\x1b[2J\x1b[5b\r\x1b[b", "\x1b[2J\r"},
      {"repeat after a wide character", "\xe2\x94\x80\x1b[4b", "\xe2\x94\x80"},
      {"repeat with a marker", "x\x1b[?3b", "x"},
      {"title, device control, private strings",
       "a\x1b]0;title\a"
       "b\x1b]52;c;AAAA\x1b\\"
       "c\x1bPq#0;2~\x1b\\"
       "d\x1b_apc\x1b\\"
       "e\x1b^pm\x1b\\"
       "f",
       "abcdef"},
      {"a string broken by a control", "\x1b]\x1b\x11\\X", "\\X"},
      {"a string ended by a new sequence", "\x1bPjunk\x1b[2JX", "\x1b[2JX"},
      {"a string cancelled", "\x1b]0;t\x18Y\x1bPq\x1aZ", "YZ"},
      {"a sequence broken by a control", "\x1b[12\n3m\x1b(\rX", "\n3m\rX"},
      {"escape then a high byte", "\x1b\xc3\xa9X", "\xc3\xa9X"},
      {"too many intermediates", "\x1b(((0X", "0X"},
  };
  for (const Case& c : cases) EXPECT_EQ(Filtered(c.in), c.out) << c.name;
}

TEST(OutputFilter, EverySplitGivesTheSameBytes) {
  // Covers a C1 control, a cut-off UTF-8 lead byte, a title, a device control string and repeats,
  // so that splits fall inside each kind. The literal is broken after \xc2 because "ab" would be
  // read as more hex digits.
  const std::string in =
      "\xc2\x80\xe2\x94\x80\xc2"
      "ab\x1b[12;40H\x1b]0;title\x1b\\x\x1b[3b\x1b[b\x1bPq\x1b\\\x1b(0lqk\x1b(B\xe2\x94\x80\x1b[99999Sz";
  const std::string whole = Filtered(in);
  // Step 1 parts every pair of bytes; the last step, the full length, is the unsplit input again.
  for (size_t step = 1; step <= in.size(); ++step) {
    // One filter serves all pieces of a split: it must remember an unfinished character or
    // sequence between calls, and it appends to out instead of replacing it.
    OutputFilter f;
    std::string out;
    for (size_t i = 0; i < in.size(); i += step) f.Filter(std::string_view(in).substr(i, step), out);
    EXPECT_EQ(out, whole) << "read " << step << " bytes at a time";
  }
}

}  // namespace
}  // namespace zob
