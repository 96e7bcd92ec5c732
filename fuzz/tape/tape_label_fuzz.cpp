// A cartridge's label: any bytes give a label of a set from 1 to 8 or
// nothing; a label read writes back to the same label; a label that names
// more than one set is damaged, never read as one of them.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tape/format/fields.h"
#include "tape/format/label.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto label = zobtape::ParseLabel(bytes);
  if (!label) return 0;
  if (label->set < 1 || label->set > 8) std::abort();
  int sets = 0;
  for (auto line : zobtape::SplitLines(bytes)) sets += line.starts_with("set ");
  if (sets != 1) std::abort();
  auto again = zobtape::ParseLabel(zobtape::FormatLabel(*label));
  if (!again || again->set != label->set || again->id != label->id || again->created != label->created)
    std::abort();
  return 0;
}
