#include "child_term/output_filter.h"

#include <string>

#include "console/cell.h"

namespace zob {
namespace {

constexpr unsigned char kEsc = 0x1B, kBel = 0x07, kCan = 0x18, kSub = 0x1A;

// The controls a screen needs: bell, backspace, tab, the line feeds and
// carriage return. Every other C0 control (and DEL) is dropped.
bool PassedControl(unsigned char b) { return b == kBel || (b >= 0x08 && b <= 0x0D); }

bool IsIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
bool IsParameter(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
bool IsFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

// A control sequence's parameters rebuilt with each number at most
// kMaxParameter; false when they are not well formed (a private marker
// only at the start, at most kMaxParameters numbers).
bool BoundedParameters(std::string_view params, std::string& out) {
  size_t i = 0;
  if (!params.empty() && params[0] >= '<' && params[0] <= '?') out += params[i++];
  int count = 1;
  std::string digits;
  auto flush = [&] {
    size_t start = digits.find_first_not_of('0');
    if (!digits.empty() && start == std::string::npos) {
      out += '0';
    } else if (!digits.empty()) {
      std::string_view d = std::string_view(digits).substr(start);
      out += d.size() > 4 || std::stoi(std::string(d)) > OutputFilter::kMaxParameter
                 ? std::to_string(OutputFilter::kMaxParameter)
                 : std::string(d);
    }
    digits.clear();
  };
  for (; i < params.size(); ++i) {
    const char c = params[i];
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == ';' || c == ':') {
      flush();
      if (++count > OutputFilter::kMaxParameters) return false;
      out += c;
    } else {
      return false;
    }
  }
  flush();
  return true;
}

}  // namespace

void OutputFilter::Filter(std::string_view bytes, std::string& out) {
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    switch (state_) {
      case State::Text: Text(b, out); break;
      case State::Escape: Escape(b, out); break;
      case State::Csi:
      case State::CsiDrop: Csi(b, out); break;
      case State::String:
      case State::StringEscape: String(b, out); break;
    }
  }
}

namespace {

// The length of a UTF-8 character from its first byte; 0 for a byte that
// starts none (a continuation byte, an overlong lead, beyond U+10FFFF).
size_t Utf8Length(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// A whole UTF-8 character that is text: shortest form, no surrogate, at
// most U+10FFFF, and no C1 control (the emulator takes those as text of
// negative width).
bool IsTextCharacter(std::string_view u) {
  char32_t cp = static_cast<unsigned char>(u[0]) & (0x7F >> u.size());
  for (size_t i = 1; i < u.size(); ++i) cp = (cp << 6) | (static_cast<unsigned char>(u[i]) & 0x3F);
  static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  return cp >= kLeast[u.size()] && cp >= 0xA0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

}  // namespace

void OutputFilter::Utf8(unsigned char b, std::string& out) {
  if ((b & 0xC0) != 0x80) {  // broken off: the byte is taken afresh
    utf8_.clear();
    Text(b, out);
    return;
  }
  utf8_ += static_cast<char>(b);
  if (utf8_.size() < utf8Length_) return;
  if (IsTextCharacter(utf8_)) {
    out += utf8_;
    afterAscii_ = false;
  }
  utf8_.clear();
}

void OutputFilter::Text(unsigned char b, std::string& out) {
  if (!utf8_.empty()) {
    Utf8(b, out);
  } else if (b >= 0x80) {
    utf8Length_ = Utf8Length(b);
    if (utf8Length_ > 0) utf8_.assign(1, static_cast<char>(b));
  } else if (b == kEsc) {
    state_ = State::Escape;
    seq_.assign(1, static_cast<char>(b));
  } else if (b < 0x20 || b == 0x7F) {
    if (!PassedControl(b)) return;
    out += static_cast<char>(b);
    afterAscii_ = false;
  } else {
    out += static_cast<char>(b);
    afterAscii_ = true;
  }
}

void OutputFilter::Escape(unsigned char b, std::string& out) {
  if (seq_.size() == 1 && b == '[') {
    state_ = State::Csi;
    seq_ += '[';
  } else if (seq_.size() == 1 && (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X')) {
    // Control strings (titles, device control, private messages) mean
    // nothing on this screen: dropped whole.
    state_ = State::String;
    oscString_ = b == ']';
  } else if (IsIntermediate(b) && seq_.size() < 3) {
    seq_ += static_cast<char>(b);
  } else if (b >= 0x30 && b <= 0x7E) {
    out += seq_;
    out += static_cast<char>(b);
    afterAscii_ = false;
    state_ = State::Text;
  } else {
    // Broken off (by a control, a byte out of range or too many
    // intermediates): the sequence is dropped and the byte taken afresh.
    state_ = State::Text;
    if (!IsIntermediate(b)) Text(b, out);
  }
}

void OutputFilter::Csi(unsigned char b, std::string& out) {
  if (IsFinal(b)) {
    if (state_ == State::Csi) EndCsi(b, out);
    state_ = State::Text;
  } else if (IsParameter(b) || IsIntermediate(b)) {
    if (state_ == State::Csi && seq_.size() - 2 >= kMaxSequence) state_ = State::CsiDrop;
    if (state_ == State::Csi) seq_ += static_cast<char>(b);
  } else {
    state_ = State::Text;
    Text(b, out);
  }
}

void OutputFilter::EndCsi(unsigned char final, std::string& out) {
  std::string_view body = std::string_view(seq_).substr(2);
  const size_t inter = body.find_first_not_of("0123456789:;<=>?");
  std::string_view params = body.substr(0, std::min(inter, body.size()));
  std::string_view intermediates = body.substr(params.size());
  for (char c : intermediates)
    if (!IsIntermediate(static_cast<unsigned char>(c))) return;  // a parameter after one
  std::string rebuilt = "\x1b[";
  if (!BoundedParameters(params, rebuilt)) return;
  if (final == 'b' && intermediates.empty()) {
    // A repeat needs a character just before it, and reaches no further
    // than the line.
    if (!afterAscii_ || (!params.empty() && (params[0] < '0' || params[0] > '9'))) return;
    const int count = params.empty() ? 1 : std::stoi(rebuilt.substr(2, rebuilt.find(';') - 2));
    rebuilt = "\x1b[" + std::to_string(std::min(std::max(count, 1), kCols));
  }
  out += rebuilt;
  out += intermediates;
  out += static_cast<char>(final);
  afterAscii_ = false;
}

void OutputFilter::String(unsigned char b, std::string& out) {
  if (state_ == State::StringEscape) {
    state_ = State::Text;
    if (b != '\\') {  // a new sequence ends the string
      Text(kEsc, out);
      Escape(b, out);
    }
    return;
  }
  if (b == kEsc) {
    state_ = State::StringEscape;
  } else if (b == kCan || b == kSub || (b == kBel && oscString_)) {
    state_ = State::Text;
  }
}

}  // namespace zob
