// tar's messages about the files it could not back up or compare ("tar:
// ./x: Cannot open: Permission denied", "File removed before we read it",
// ...): a line gives the name of such a file or nothing; only tar's own
// lines give one, and the name given is a name (never empty), which the
// drive-rooted path keeps under the drive's directory.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tape/format/fields.h"
#include "tape/format/listing.h"
#include "tape/format/tar_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (auto line : zobtape::SplitLines(bytes)) {
    auto name = zobtape::SkippedFile(line);
    if (!name) continue;
    if (!line.starts_with("tar: ") || name->empty()) std::abort();
    const std::string path = zobtape::JoinDrivePath("/srv/drive", *name);
    if (!path.starts_with("/srv/drive")) std::abort();
  }
  // A message about a name tar quoted gives the name back.
  std::string name(bytes.substr(0, bytes.find('\0')));
  if (!name.empty() && name.find(": ") == std::string::npos) {
    const std::string line = "tar: " + zobtape::QuoteTarName(name) + ": Cannot open: Permission denied";
    auto back = zobtape::SkippedFile(line);
    if (!back || *back != name) std::abort();
  }
  return 0;
}
