/*
 * Turns terminal bytes into key and mouse events through DecodeInput and checks the results. Each
 * call gets the front of a buffer and answers with a status, the number of bytes used and, for
 * Event, the event. The caller owns the buffer: it erases the used bytes and calls again. On
 * NeedMore it waits for more input or, when the Esc timer has run out, calls with the second
 * argument true. DecodeAll and the byte-by-byte test run that loop over whole streams, while the
 * table tests look at single calls.
 */
#include "console/term_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zob {
namespace {

Key Ext(int scan) { return Key::Extended(scan); }
// A plain key by its character; "" for no key.
Key Ch(std::string_view c) { return c.empty() ? Key{} : Key::Char(c[0]); }

// Decodes a whole byte string the way the terminal layer does: first as it
// comes, then with the Esc timer run out for what is left.
std::vector<InputEvent> DecodeAll(std::string_view bytes) {
  std::vector<InputEvent> out;
  std::string buf(bytes);
  // Once set, this stays true for the rest of the buffer, so the bytes behind a broken sequence
  // are decoded as final too: "\x1b[1;" comes out as Esc, "[", "1" and ";".
  bool final = false;
  while (!buf.empty()) {
    DecodeResult r = DecodeInput(buf, final);
    // NeedMore is allowed once, to switch to final. A second one could never be met, as no more
    // bytes are coming, so it is reported as a failure and ends the loop.
    if (r.status == DecodeResult::NeedMore) {
      if (final) ADD_FAILURE() << "needs more bytes after the timer ran out";
      if (final) break;
      final = true;
      continue;
    }
    // An Event or a Skip has to use at least one byte, because erasing the used bytes is what
    // brings the loop to its end.
    EXPECT_GT(r.used, 0u);
    buf.erase(0, r.used);
    if (r.status == DecodeResult::Event) out.push_back(r.event);
  }
  return out;
}

struct KeyCase {
  const char* name;
  // A std::string rather than a char pointer, because the CtrlAt case is a single NUL byte, which
  // a C string would take for its end.
  std::string bytes;
  // The key as the PC names it, a character or an extended scan code. The fields below describe
  // the same key press by name and modifiers, and their defaults let plain keys leave them out.
  Key pc;
  KeyInput::Special special = KeyInput::None;
  bool shift = false, alt = false, ctrl = false;
  int function = 0;
};

class KeySequences : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeySequences, WholeAndByteByByte) {
  const KeyCase& c = GetParam();
  // All bytes at once.
  DecodeResult r = DecodeInput(c.bytes);
  // The assertion stops the test here, since the event is looked at only when the status says that
  // there is one.
  ASSERT_EQ(r.status, DecodeResult::Event);
  EXPECT_EQ(r.used, c.bytes.size());
  ASSERT_EQ(r.event.type, InputEvent::Key);
  const KeyInput& k = r.event.key;
  EXPECT_EQ(k.pc, c.pc);
  // Comparing pc alone does not show Alt: CtrlA and AltCtrlA both expect Ch("\x01") and differ
  // only in this flag.
  EXPECT_EQ(k.pc.alt(), c.alt);
  EXPECT_EQ(k.special, c.special);
  EXPECT_EQ(k.shift, c.shift);
  EXPECT_EQ(k.alt, c.alt);
  EXPECT_EQ(k.ctrl, c.ctrl);
  EXPECT_EQ(k.function, c.function);
  // Every shorter prefix of a multi-byte key waits for more.
  for (size_t n = 1; n < c.bytes.size(); ++n)
    EXPECT_EQ(DecodeInput(std::string_view(c.bytes).substr(0, n)).status, DecodeResult::NeedMore)
        << "prefix of " << n;
  // Followed by more input, only the key's own bytes are used.
  DecodeResult more = DecodeInput(c.bytes + "x");
  ASSERT_EQ(more.status, DecodeResult::Event);
  EXPECT_EQ(more.used, c.bytes.size());
}

// After pc the fields are special, shift, alt, ctrl and function. The modifier number in a
// sequence is 1 plus 1 for Shift, 2 for Alt and 4 for Ctrl, so "\x1b[1;5D" is Ctrl-Left. Ctrl and
// Alt can change the scan code (Left is 75, Ctrl-Left 115), while Shift-Up keeps Up's 72 and sets
// only the flag. "\x1b" "a" is written in two pieces because a hex escape takes in every hex digit
// that follows. Characters above ASCII are expected as code page 437 bytes; one without a place
// there gives an empty key but is still an event.
const KeyCase kKeys[] = {
    {"Enter", "\r", Ch("\r"), KeyInput::Enter},
    {"Tab", "\t", Ch("\t"), KeyInput::Tab},
    {"Backspace127", "\x7f", Ch("\b"), KeyInput::Backspace},
    {"Backspace8", "\b", Ch("\b"), KeyInput::Backspace},
    {"Letter", "g", Ch("g")},
    {"CtrlA", "\x01", Ch("\x01"), KeyInput::None, false, false, true},
    {"CtrlAt", std::string(1, '\0'), Ext(3), KeyInput::None, false, false, true},
    {"UpCsi", "\x1b[A", Ext(72), KeyInput::Up},
    {"UpSs3", "\x1bOA", Ext(72), KeyInput::Up},
    {"DownCsi", "\x1b[B", Ext(80), KeyInput::Down},
    {"RightSs3", "\x1bOC", Ext(77), KeyInput::Right},
    {"LeftCsi", "\x1b[D", Ext(75), KeyInput::Left},
    {"HomeCsiH", "\x1b[H", Ext(71), KeyInput::Home},
    {"HomeSs3", "\x1bOH", Ext(71), KeyInput::Home},
    {"Home1", "\x1b[1~", Ext(71), KeyInput::Home},
    {"Home7", "\x1b[7~", Ext(71), KeyInput::Home},
    {"EndCsiF", "\x1b[F", Ext(79), KeyInput::End},
    {"EndSs3", "\x1bOF", Ext(79), KeyInput::End},
    {"End4", "\x1b[4~", Ext(79), KeyInput::End},
    {"End8", "\x1b[8~", Ext(79), KeyInput::End},
    {"Insert", "\x1b[2~", Ext(82), KeyInput::Insert},
    {"Delete", "\x1b[3~", Ext(83), KeyInput::Delete},
    {"PageUp", "\x1b[5~", Ext(73), KeyInput::PageUp},
    {"PageDown", "\x1b[6~", Ext(81), KeyInput::PageDown},
    {"F1", "\x1bOP", Ext(59), KeyInput::Function, false, false, false, 1},
    {"F4", "\x1bOS", Ext(62), KeyInput::Function, false, false, false, 4},
    {"F1Tilde", "\x1b[11~", Ext(59), KeyInput::Function, false, false, false, 1},
    {"F1Linux", "\x1b[[A", Ext(59), KeyInput::Function, false, false, false, 1},
    {"F5", "\x1b[15~", Ext(63), KeyInput::Function, false, false, false, 5},
    {"F6", "\x1b[17~", Ext(64), KeyInput::Function, false, false, false, 6},
    {"F10", "\x1b[21~", Ext(68), KeyInput::Function, false, false, false, 10},
    {"F11", "\x1b[23~", Ext(133), KeyInput::Function, false, false, false, 11},
    {"F12", "\x1b[24~", Ext(134), KeyInput::Function, false, false, false, 12},
    {"ShiftTab", "\x1b[Z", Ext(15), KeyInput::Tab, true},
    {"ShiftUp", "\x1b[1;2A", Ext(72), KeyInput::Up, true},
    {"CtrlLeft", "\x1b[1;5D", Ext(115), KeyInput::Left, false, false, true},
    {"CtrlRight", "\x1b[1;5C", Ext(116), KeyInput::Right, false, false, true},
    {"AltDown", "\x1b[1;3B", Ext(160), KeyInput::Down, false, true},
    {"CtrlPgDn", "\x1b[6;5~", Ext(118), KeyInput::PageDown, false, false, true},
    {"ShiftF1", "\x1b[1;2P", Ext(84), KeyInput::Function, true, false, false, 1},
    {"CtrlF5", "\x1b[15;5~", Ext(98), KeyInput::Function, false, false, true, 5},
    {"AltF12", "\x1b[24;3~", Ext(140), KeyInput::Function, false, true, false, 12},
    {"AltQ", "\x1bq", Ext(16), KeyInput::None, false, true},
    {"AltA",
     "\x1b"
     "a",
     Ext(30), KeyInput::None, false, true},
    {"AltShiftM", "\x1bM", Ext(50), KeyInput::None, false, true},
    {"Alt1",
     "\x1b"
     "1",
     Ext(120), KeyInput::None, false, true},
    {"Alt0",
     "\x1b"
     "0",
     Ext(129), KeyInput::None, false, true},
    {"AltEnter", "\x1b\r", Ext(28), KeyInput::Enter, false, true},
    {"AltBackspace", "\x1b\x7f", Ext(14), KeyInput::Backspace, false, true},
    {"AltTab", "\x1b\t", Ext(165), KeyInput::Tab, false, true},
    {"AltUp", "\x1b[1;3A", Ext(152), KeyInput::Up, false, true},
    // Alt with a key the PC has no scan code for is still a key, Alt held.
    {"AltBang", "\x1b!", Ch("!"), KeyInput::None, false, true},
    {"AltCtrlA", "\x1b\x01", Ch("\x01"), KeyInput::None, false, true, true},
    {"KeypadEnter", "\x1bOM", Ch("\r"), KeyInput::Enter},
    {"KeypadDigit", "\x1bOr", Ch("2")},
    {"Umlaut", "\xc3\xa4", Ch("\x84")},
    {"Pound", "\xc2\xa3", Ch("\x9c")},
    {"NotInCodePage", "\xe2\x82\xac", Ch("")},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeySequences, ::testing::ValuesIn(kKeys),
                         [](const ::testing::TestParamInfo<KeyCase>& p) {
                           // The name becomes part of the test's name, so it has to be unique in
                           // the table and made of letters and digits only.
                           return std::string(p.param.name);
                         });

// The euro sign has no PC character, as the NotInCodePage case shows, so the codepoint is what
// still tells which character was typed. For Ctrl-E it is the control byte 5, not the letter.
TEST(Decoder, CodepointIsKeptForForwarding) {
  DecodeResult euro = DecodeInput("\xe2\x82\xac");
  EXPECT_EQ(euro.event.key.codepoint, 0x20ACu);
  DecodeResult a = DecodeInput("a");
  EXPECT_EQ(a.event.key.codepoint, static_cast<uint32_t>('a'));
  DecodeResult ctrl = DecodeInput("\x05");
  EXPECT_EQ(ctrl.event.key.codepoint, 5u);
}

// A lone Esc byte may be the key or the start of a longer sequence, and only the passing of time
// can tell. With the timer run out it is the Esc key itself, without the Alt flag.
TEST(Decoder, EscAloneNeedsTheTimer) {
  EXPECT_EQ(DecodeInput("\x1b").status, DecodeResult::NeedMore);
  DecodeResult r = DecodeInput("\x1b", true);
  ASSERT_EQ(r.status, DecodeResult::Event);
  EXPECT_EQ(r.event.key.pc, keys::Esc);
  EXPECT_EQ(r.event.key.special, KeyInput::Escape);
  EXPECT_FALSE(r.event.key.alt);
}

// What is left when the timer runs out is read as typed keys. Esc with one more character is an
// Alt key, even where that character could open a sequence; a longer piece falls apart into Esc
// and its single characters. Half a UTF-8 character gives no key at all.
TEST(Decoder, CutShortSequencesAfterTheTimer) {
  struct Case {
    std::string bytes;
    std::vector<Key> keys;
  } cases[] = {
      {"\x1b\x1b", {keys::Esc, keys::Esc}},                 // Esc pressed twice
      {"\x1b\x1b[A", {keys::Esc, Ext(72)}},                 // Esc, then Up
      {"\x1b[", {Ext(26)}},                                 // Alt-[
      {"\x1bO", {Ext(24)}},                                 // Alt-O
      {"\x1b[1;", {keys::Esc, Ch("["), Ch("1"), Ch(";")}},  // a sequence broken off
      {"\x1b[12", {keys::Esc, Ch("["), Ch("1"), Ch("2")}},
      {"\xc3", {}},  // half a character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    std::vector<Key> got;
    for (const auto& e : DecodeAll(c.bytes)) got.push_back(e.key.pc);
    EXPECT_EQ(got, c.keys);
  }
}

TEST(Decoder, UnknownAndBrokenInputIsSkipped) {
  struct Case {
    std::string bytes;
    // The bytes to drop. For "\xc3" followed by "a" this is 1, not 2, so that the letter stays in
    // the buffer and is decoded next.
    size_t used;
  } cases[] = {
      {"\x1b[200~", 6},   // bracketed paste start
      {"\x1b[?1;2c", 7},  // a device attributes answer
      {"\x1b[99~", 5},    // no such key
      {"\x1b[1 q", 5},    // intermediate byte
      {"\xff", 1},        // no UTF-8 lead byte
      {"\xc3"
       "a",
       1},                  // lead byte without continuation
      {"\xe0\x80\x80", 3},  // overlong
      {"\xed\xa0\x80", 3},  // surrogate
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    DecodeResult r = DecodeInput(c.bytes);
    EXPECT_EQ(r.status, DecodeResult::Skip);
    EXPECT_EQ(r.used, c.used);
  }
  // A control character inside a sequence ends it; the character is a key.
  auto decoded = DecodeAll("\x1b[1\r");
  // The piece before the Enter gives no keys here, unlike "\x1b[12" after the timer, which comes
  // out as four.
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_EQ(decoded[0].key.pc, keys::Enter);
}

// 80 digits without a final byte must not be answered with NeedMore, or a sequence that never ends
// would hold up all later input. The exact limit is left open; the drop only has to go beyond the
// two opening bytes.
TEST(Decoder, OverlongSequenceIsDropped) {
  std::string s = "\x1b[" + std::string(80, '1');
  DecodeResult r = DecodeInput(s);
  EXPECT_EQ(r.status, DecodeResult::Skip);
  EXPECT_GT(r.used, 2u);
}

struct MouseCase {
  std::string bytes;
  // Cells count from 0 here but from 1 in the report, so "80;25" is x 79, y 24. Button 0 is left,
  // 1 right, 2 middle and 3 none, while the report has 1 for middle and 2 for right.
  int x, y, button;
  MouseInput::Kind kind;
};

// The first number of a report holds the button in its low bits, with 16 added for Ctrl, 32 for
// motion and 64 for the wheel: 35 is 32 + 3, a move with no button down. A final "M" is a press
// and "m" a release. Among the malformed ones are a column of 0, which lies off the screen, and
// 66, which is neither wheel up nor wheel down.
TEST(Decoder, SgrMouseReports) {
  const MouseCase cases[] = {
      {"\x1b[<0;1;1M", 0, 0, 0, MouseInput::Press},        {"\x1b[<0;80;25m", 79, 24, 0, MouseInput::Release},
      {"\x1b[<2;10;5M", 9, 4, 1, MouseInput::Press},     // right
      {"\x1b[<1;10;5M", 9, 4, 2, MouseInput::Press},     // middle
      {"\x1b[<32;12;7M", 11, 6, 0, MouseInput::Motion},  // drag with the left button
      {"\x1b[<35;12;7M", 11, 6, 3, MouseInput::Motion},  // move with no button
      {"\x1b[<64;3;4M", 2, 3, 0, MouseInput::WheelUp},     {"\x1b[<65;3;4M", 2, 3, 0, MouseInput::WheelDown},
      {"\x1b[<16;5;5M", 4, 4, 0, MouseInput::Press},  // with Ctrl
      {"\x1b[<0;200;100M", 199, 99, 0, MouseInput::Press},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    for (size_t n = 1; n < c.bytes.size(); ++n)
      ASSERT_EQ(DecodeInput(std::string_view(c.bytes).substr(0, n)).status, DecodeResult::NeedMore);
    DecodeResult r = DecodeInput(c.bytes);
    ASSERT_EQ(r.status, DecodeResult::Event);
    EXPECT_EQ(r.used, c.bytes.size());
    ASSERT_EQ(r.event.type, InputEvent::Mouse);
    EXPECT_EQ(r.event.mouse.x, c.x);
    EXPECT_EQ(r.event.mouse.y, c.y);
    EXPECT_EQ(r.event.mouse.button, c.button);
    EXPECT_EQ(r.event.mouse.kind, c.kind);
  }
  // Malformed reports are skipped whole.
  for (std::string bad : {"\x1b[<0;1M", "\x1b[<0;0;5M", "\x1b[<66;1;1M", "\x1b[<0;1;1x"}) {
    SCOPED_TRACE(testing::PrintToString(bad));
    DecodeResult r = DecodeInput(bad);
    EXPECT_EQ(r.status, DecodeResult::Skip);
    EXPECT_EQ(r.used, bad.size());
  }
}

// The old form has three raw bytes after "\x1b[M", each with 32 added. Coordinates count from 1,
// so 33 + 4 is x 4. Button value 3 means a release and does not say which button it was.
TEST(Decoder, OldMouseReport) {
  DecodeResult r = DecodeInput(std::string("\x1b[M") + char(32 + 0) + char(33 + 4) + char(33 + 2));
  ASSERT_EQ(r.status, DecodeResult::Event);
  EXPECT_EQ(r.event.mouse.kind, MouseInput::Press);
  EXPECT_EQ(r.event.mouse.x, 4);
  EXPECT_EQ(r.event.mouse.y, 2);
  DecodeResult up = DecodeInput(std::string("\x1b[M") + char(32 + 3) + char(33) + char(33));
  EXPECT_EQ(up.event.mouse.kind, MouseInput::Release);
}

TEST(Decoder, MixedStreamFedByteByByte) {
  // Keys and reports back to back, decoded from a buffer that grows one
  // byte at a time, as reads of a slow line would give them.
  const std::string stream = "a\x1b[A\x1b[<0;5;6M\xc3\xa9\x1bOP\x1b[<0;5;6m\r";
  std::vector<InputEvent> events;
  std::string buf;
  for (char ch : stream) {
    buf += ch;
    for (;;) {
      DecodeResult r = DecodeInput(buf);
      // This is the only way out of the loop, so an empty buffer has to answer NeedMore as well.
      if (r.status == DecodeResult::NeedMore) break;
      buf.erase(0, r.used);
      if (r.status == DecodeResult::Event) events.push_back(r.event);
    }
  }
  EXPECT_TRUE(buf.empty());
  // In order: "a", Up, mouse press, e acute, F1, mouse release, Enter.
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(events[0].key.pc, Ch("a"));
  EXPECT_EQ(events[1].key.pc, Ext(72));
  EXPECT_EQ(events[2].type, InputEvent::Mouse);
  EXPECT_EQ(events[3].key.pc, Ch("\x82"));  // e acute
  EXPECT_EQ(events[4].key.pc, Ext(59));
  EXPECT_EQ(events[5].mouse.kind, MouseInput::Release);
  EXPECT_EQ(events[6].key.special, KeyInput::Enter);
}

// Codes run on along each row: Q is 16, so P, nine keys further, is 25. The digits start at 120
// for 1, which makes 9 128. Upper and lower case give the same code, and 0 means that there is
// none, as for the "!" of the AltBang case.
TEST(Decoder, AltScanCodesFollowTheKeyboardRows) {
  EXPECT_EQ(AltScanCode('q'), 16);
  EXPECT_EQ(AltScanCode('P'), 25);
  EXPECT_EQ(AltScanCode('a'), 30);
  EXPECT_EQ(AltScanCode('l'), 38);
  EXPECT_EQ(AltScanCode('z'), 44);
  EXPECT_EQ(AltScanCode('m'), 50);
  EXPECT_EQ(AltScanCode('9'), 128);
  EXPECT_EQ(AltScanCode('!'), 0);
}

}  // namespace
}  // namespace zob
