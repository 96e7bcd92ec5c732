// zob-tape's records read back from a cartridge or the state folder: any
// bytes give a record or nothing, never a crash; a record that is read
// writes back to the same record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tape/format/base_record.h"
#include "tape/format/catalogue.h"
#include "tape/format/fields.h"
#include "tape/format/index.h"
#include "tape/format/label.h"
#include "tape/format/listing.h"
#include "tape/format/snapshot.h"
#include "tape/io/member_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto c = zobtape::ParseCatalogue(bytes)) {
    auto again = zobtape::ParseCatalogue(zobtape::FormatCatalogue(*c));
    if (!again || !(*again == *c)) std::abort();
  }
  if (auto x = zobtape::ParseIndex(bytes)) {
    auto again = zobtape::ParseIndex(zobtape::FormatIndex(*x));
    if (!again || again->members != x->members || again->base != x->base) std::abort();
  }
  if (auto b = zobtape::ParseBase(bytes)) {
    auto again = zobtape::ParseBase(zobtape::FormatBase(*b));
    if (!again || !(*again == *b)) std::abort();
  }
  // A member list's table of frames, for as many frames as the first byte says.
  if (!bytes.empty()) {
    const uint64_t frames = static_cast<unsigned char>(bytes[0]);
    if (auto t = zobtape::ParseFrameTable(bytes.substr(1), frames)) {
      auto again = zobtape::ParseFrameTable(zobtape::FormatFrameTable(*t), frames);
      if (!again || !(*again == *t)) std::abort();
    }
  }
  (void)zobtape::ParseSnapshot(bytes);
  (void)zobtape::ParseLabel(bytes);
  for (auto line : zobtape::SplitLines(bytes)) (void)zobtape::ParseListingLine(line);
  return 0;
}
