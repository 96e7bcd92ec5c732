// What of a child program's output may reach the terminal emulation. The
// emulator loops for ever or corrupts its memory on some sequences a hostile
// or broken program can send (a C1 control sent as UTF-8, a repeat with no
// character before it, control strings broken by controls, huge counts);
// this filter passes well-formed UTF-8 text, the controls a screen needs
// and well-formed escape and control sequences with bounded parameters, and
// drops the rest, across any split of the output.
#pragma once
#include <string>
#include <string_view>

namespace zob {

class OutputFilter {
 public:
  // Appends to out what of bytes may be fed to the emulator.
  void Filter(std::string_view bytes, std::string& out);

  // The longest control sequence passed, in bytes after CSI; a longer one is
  // dropped whole.
  static constexpr size_t kMaxSequence = 64;
  // The largest number passed in a control sequence; larger ones are cut to it.
  static constexpr int kMaxParameter = 9999;
  // The most parameters a control sequence may have.
  static constexpr int kMaxParameters = 16;

 private:
  enum class State { Text, Escape, Csi, CsiDrop, String, StringEscape };
  void Text(unsigned char b, std::string& out);
  void Utf8(unsigned char b, std::string& out);
  void Escape(unsigned char b, std::string& out);
  void Csi(unsigned char b, std::string& out);
  void String(unsigned char b, std::string& out);
  void EndCsi(unsigned char final, std::string& out);

  State state_ = State::Text;
  std::string seq_;          // the escape or control sequence so far
  std::string utf8_;         // a UTF-8 character so far
  size_t utf8Length_ = 0;    // the bytes it has in all
  bool afterAscii_ = false;  // the last byte passed was printable ASCII
  bool oscString_ = false;   // the string being dropped is an OSC (BEL ends it)
};

}  // namespace zob
