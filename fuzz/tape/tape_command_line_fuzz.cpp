// The operands of zob-tape's commands (words split at NUL bytes): each
// reading gives a request inside its bounds or throws BadInput, nothing
// else.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tape/cmd/command_line.h"
#include "tape/format/error.h"
#include "tape/format/fields.h"

namespace {

// Splits the input into words, hands the same list to four operand readers in turn, then tries
// each word as a drive letter. Expect runs one reader with its checks and swallows BadInput alone,
// so a refusal moves on to the next reader while another exception escapes and ends the run.
template <typename F>
void Expect(F&& f) {
  try {
    f();
  } catch (const zobtape::BadInput&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words;
  // An empty word between two NULs is kept, but a NUL at the very end adds none: a, NUL, NUL, b,
  // NUL gives three words, the second empty.
  while (!bytes.empty()) {
    size_t nul = bytes.find('\0');
    words.emplace_back(bytes.substr(0, nul));
    if (nul == std::string_view::npos) break;
    bytes.remove_prefix(nul + 1);
  }

  Expect([&] {
    auto rq = zobtape::ParseBackup(words);
    for (const auto& w : rq.operands)
      if (w.size() > 1 && w[0] == '-') std::abort();
    if (rq.operands.size() == 2) {
      auto set = zobtape::ParseSetNumber(rq.operands[1]);
      if (set && (*set < 1 || *set > 8)) std::abort();
    }
  });
  Expect([&] {
    auto rq = zobtape::ParseRestore(words);
    if (rq.archive < 0 || rq.archive > 9999) std::abort();
    if (rq.drive && (*rq.drive < 'A' || *rq.drive > 'Z')) std::abort();
    if (!rq.to.empty() && rq.to[0] != '/') std::abort();
    for (const auto& n : rq.names)
      if (!n.starts_with("./")) std::abort();
  });
  Expect([&] {
    uint64_t n = zobtape::ParseListNumber(words);
    if (words.empty() != (n == 0)) std::abort();
  });
  Expect([&] {
    int set = zobtape::ParseLabelRequest(words).set;
    if (set < 1 || set > 8) std::abort();
  });
  // This runs outside Expect, so even BadInput would end the run here.
  for (const auto& w : words) {
    if (auto d = zobtape::ParseDriveLetter(w); d && (*d < 'A' || *d > 'Z')) std::abort();
  }
  return 0;
}
