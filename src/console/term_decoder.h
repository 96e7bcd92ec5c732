// The terminal's input bytes to keys and mouse reports. A pure function over
// the bytes read so far, so that it can be fed any split of the input.
#pragma once
#include <cstddef>
#include <string_view>

#include "console/backend.h"

namespace zob {

struct DecodeResult {
  enum Status : uint8_t {
    Event,     // `event` is a key or mouse report made of the first `used` bytes
    NeedMore,  // the bytes begin a sequence that is not complete yet
    Skip,      // the first `used` bytes are no key (an unknown sequence, bad UTF-8)
  } status = NeedMore;
  size_t used = 0;
  InputEvent event;
};

// Decodes the first key or mouse report of `bytes`. With `final` set no more
// bytes are coming soon (the caller's short Esc timer ran out): an
// incomplete sequence then gives its leading Esc as the Esc key, and the
// rest is read as keys of its own. Empty input gives NeedMore.
DecodeResult DecodeInput(std::string_view bytes, bool final = false);

// The PC scan code of Alt with a letter or digit (0 when it has none).
int AltScanCode(char ch);

}  // namespace zob
