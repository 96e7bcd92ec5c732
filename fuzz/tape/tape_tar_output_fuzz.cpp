// tar's output gathered as a back-up and a verification gather it, line by
// line from its two streams (the first byte picks which stream each line
// goes to). Every member listed is counted with its bytes; every line of
// tar's errors is kept as a skipped file, an error or a disk problem, or
// is one of the few lines known to say nothing; a read error on the
// archive itself is a fault of the archive, never a change on the disk.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tape/format/tar_output.h"
#include "tape/format/fields.h"
#include "tape/format/listing.h"

namespace {

const std::string kDir = "/srv/drive";
const std::string kArchive = "/srv/tape/cartridges/monday/0001.tar";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t streams = data[0];
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  zobtape::Written w;
  zobtape::Comparison c;
  uint64_t handedOn = 0, written = 0;
  w.take = [&](zobtape::Member&) { ++written; };
  c.onMember = [&](const zobtape::Member* m, const zobtape::Differences&) { handedOn += m != nullptr; };
  uint64_t listedBytes = 0, sizes = 0, files = 0, members = 0;
  size_t k = 0;
  constexpr std::string_view kExiting = "Exiting with failure status due to previous errors";
  for (auto view : zobtape::SplitLines(bytes)) {
    const std::string line(view);
    if (streams >> (k++ % 8) & 1) {
      const size_t kept = w.skipped.size() + w.errors.size();
      const size_t found =
          c.diskProblems.size() + c.archiveErrors.size() + c.diskProblemsNotKept + c.archiveErrorsNotKept;
      w.TakeErr(line, kDir);
      c.TakeErr(line, kArchive);
      // A back-up looks for a skipped file first: the rest of a garbled
      // line cannot hide one.
      const bool backupQuiet =
          line.empty() ||
          (!zobtape::SkippedFile(line) && (line.ends_with(kExiting) || line.ends_with(": Directory is new")));
      const bool compareQuiet =
          line.empty() || line.ends_with(": Directory is new") || line.find(kExiting) != std::string::npos;
      if (w.skipped.size() + w.errors.size() != kept + !backupQuiet) std::abort();
      if (c.diskProblems.size() + c.archiveErrors.size() + c.diskProblemsNotKept + c.archiveErrorsNotKept !=
          found + !compareQuiet)
        std::abort();
      if (!compareQuiet && c.archiveErrorsNotKept == 0 && line.starts_with("tar: " + kArchive + ": ") &&
          (c.archiveErrors.empty() || c.archiveErrors.back() != line))
        std::abort();
    } else {
      w.TakeOut(line);
      c.TakeOut(line);
      if (auto m = zobtape::ParseListingLine(line)) {
        ++members;
        sizes += m->size;
        files += !zobtape::IsDirectory(*m);
        listedBytes += zobtape::IsDirectory(*m) ? 512 : 512 + (m->size + 511) / 512 * 512;
      }
    }
  }
  c.Finish();
  w.Finish();
  if (written != members || c.members != members || handedOn != members || w.files != files) std::abort();
  if (w.listedBytes != listedBytes || c.bytes != sizes) std::abort();
  for (const auto& p : w.skipped)
    if (!p.starts_with(kDir)) std::abort();
  return 0;
}
