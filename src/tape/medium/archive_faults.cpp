/*
 * Turns the results of reading an archive into sentences that begin with the archive's number. One
 * function words trouble met while reading, one words surplus bytes after the end, and one words a
 * digest comparison. Empty results mean there is nothing to report.
 */
#include "tape/medium/archive_faults.h"

#include "tape/format/figures.h"

namespace zobtape {
namespace {
std::string ArchiveName(const Entry& e) { return "archive " + std::to_string(e.number); }
}  // namespace

std::vector<std::string> ReadingFaults(const Entry& e, const SourceOutcome& got) {
  const std::string n = ArchiveName(e);
  // The recorded digest comes first, so that blocks are numbered by the sizes used at writing.
  const ArchiveDigest& blocks = e.record && e.record->digest ? *e.record->digest : got.digest;
  std::vector<std::string> faults;
  if (!got.readError.empty()) faults.push_back(n + ": " + got.readError);
  if (got.tableDamaged) faults.push_back(n + ": its table of compressed frames is damaged");
  if (!got.streamError.empty()) faults.push_back(n + ": " + got.streamError);
  // Each entry is a byte offset: with blocks of 1000 bytes, offset 2500 falls in block index 2.
  for (uint64_t at : got.damagedFrames)
    faults.push_back(n + ": compressed data that cannot be read in " +
                     DescribeBlock(blocks, static_cast<size_t>(at / blocks.blockSize)));
  return faults;
}

std::optional<std::string> BytesAfterEnd(const Entry& e, const SourceOutcome& got) {
  if (got.bytesAfterEnd == 0) return std::nullopt;
  return ArchiveName(e) + ": " + WithCommas(got.bytesAfterEnd) +
         (got.bytesAfterEnd == 1 ? " byte" : " bytes") + " after its end that the back-up did not write";
}

std::vector<std::string> DigestFaults(const Entry& e, const DigestComparison& c) {
  // Read before the match is looked at, so even a matching comparison needs a recorded digest.
  const ArchiveDigest& recorded = *e.record->digest;
  if (c.matches) return {};
  const std::string n = ArchiveName(e);
  if (c.recordDamaged)
    return {n +
            ": its record in the catalogue is damaged: its block digests are not those of its bytes, which "
            "match its whole digest"};
  std::vector<std::string> faults;
  if (c.lengthDiffers)
    faults.push_back(n + " does not hold the " + WithCommas(recorded.bytes) + " bytes that were written");
  for (size_t b : c.damagedBlocks) faults.push_back(n + ": damaged bytes in " + DescribeBlock(recorded, b));
  // A mismatch that neither length nor blocks explain still yields one fault.
  if (faults.empty()) faults.push_back(n + ": its bytes are not those written");
  return faults;
}

}  // namespace zobtape
