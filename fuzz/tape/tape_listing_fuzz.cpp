// tar's verbose listing as zob-tape reads it: output taken from a pipe in
// pieces, split into lines, each line a member or not. A member read from
// a line has a name and a size and position that fit an archive's byte
// offsets; a name quoted as tar quotes it reads back as the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tape/cmd/tar_run.h"
#include "tape/format/fields.h"
#include "tape/format/listing.h"
#include "tape/format/tar_names.h"

namespace {

constexpr uint64_t kMaxBytes = uint64_t{1} << 62;

void CheckMember(std::string_view line) {
  auto m = zobtape::ParseListingLine(line);
  if (!m) return;
  if (m->name.empty() || m->mode.size() < 10 || m->owner.empty()) std::abort();
  if (m->type != m->mode.front()) std::abort();
  // Byte offsets are computed from these: block * 512 and size rounded up.
  if (m->size > kMaxBytes || m->block > kMaxBytes / 512) std::abort();
  uint64_t block = 0;
  std::string_view rest = zobtape::WithoutBlockNumber(line, &block);
  if (block != m->block || rest.size() > line.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The pipe hands the text over in two pieces, split where the first byte says.
  const size_t cut = size ? data[0] % (size + 1) : 0;
  std::string buffer(bytes.substr(0, cut)), joined;
  for (const auto& l : zobtape::TakeLines(buffer)) {
    if (l.find('\n') != std::string::npos) std::abort();
    joined += l + "\n";
  }
  buffer += bytes.substr(cut);
  for (const auto& l : zobtape::TakeLines(buffer)) {
    if (l.find('\n') != std::string::npos) std::abort();
    joined += l + "\n";
  }
  if (buffer.find('\n') != std::string::npos || joined + buffer != bytes) std::abort();

  for (auto line : zobtape::SplitLines(bytes)) CheckMember(line);

  const std::string quoted = zobtape::QuoteTarName(bytes);
  if (quoted.find('\n') != std::string::npos || zobtape::UnquoteTarName(quoted) != bytes) std::abort();
  (void)zobtape::UnquoteTarName(bytes);
  return 0;
}
