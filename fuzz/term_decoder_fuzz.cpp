// Terminal input: any bytes, in any split, decode to the same keys and mouse
// reports, never read past what they were given, and never wait for more
// once the Esc timer has run out.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/term_decoder.h"

namespace {

struct Seen {
  int type, x, y, button, kind;
  zob::Key pc;
  bool alt;
  uint32_t codepoint;
  bool operator==(const Seen&) const = default;
};

Seen Of(const zob::InputEvent& e) {
  return Seen{e.type,       e.mouse.x, e.mouse.y,      e.mouse.button,
              e.mouse.kind, e.key.pc,  e.key.pc.alt(), e.key.codepoint};
}

// Decodes what can be decoded without the timer; returns the bytes left.
std::string Drain(std::string buf, std::vector<Seen>& out) {
  for (;;) {
    zob::DecodeResult r = zob::DecodeInput(buf);
    if (r.status == zob::DecodeResult::NeedMore) return buf;
    if (r.used == 0 || r.used > buf.size()) std::abort();
    if (r.status == zob::DecodeResult::Event) out.push_back(Of(r.event));
    buf.erase(0, r.used);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t step = 1 + data[0] % 7;  // the size of each read
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<Seen> whole, pieces;
  const std::string restWhole = Drain(input, whole);
  std::string buf;
  for (size_t i = 0; i < input.size(); i += step) buf = Drain(buf + input.substr(i, step), pieces);
  if (whole != pieces || restWhole != buf) std::abort();

  // The timer runs out: what is left decodes completely.
  while (!buf.empty()) {
    zob::DecodeResult r = zob::DecodeInput(buf, true);
    if (r.status == zob::DecodeResult::NeedMore || r.used == 0 || r.used > buf.size()) std::abort();
    buf.erase(0, r.used);
  }
  return 0;
}
