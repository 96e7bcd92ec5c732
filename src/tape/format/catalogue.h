// The catalogue of a directory cartridge: every archive it holds, in tape
// order, with the file that holds it and the digests recorded when it was
// written. It is replaced whole at every commit, so an archive exists for
// zob-tape exactly when the catalogue lists it; files it does not list are
// leftovers of a back-up that never committed.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tape/format/digest.h"
#include "tape/format/label.h"

namespace zobtape {

struct CatalogueEntry {
  int number = 0;    // 1, 2, ... in tape order
  std::string file;  // base name of its .tar and .idx ("0001", or "incoming" until renamed)
  char drive = 0;    // 0: not known (an archive from before catalogues were kept)
  bool modified = false;
  int set = 0;  // 0 and an empty date: not known (as for the drive)
  std::string date;
  std::optional<ArchiveDigest> digest;  // nothing when no digest was recorded
  std::string indexDigest;              // hex SHA-256 of the .idx file; empty when not recorded
  // A compressed archive is zstd frames of the tar stream (seek_table.h);
  // the digest covers the file as it is, compressed. tarBytes: the tar
  // stream's length (0 when not recorded: an uncompressed archive).
  Compression compression = Compression::None;
  uint64_t tarBytes = 0;
  // A later part of a back-up that began on another cartridge (whose index
  // lists the parts): its number (1 for any archive that is not one), the
  // back-up's id and where its slice of the tar stream starts. Such an
  // entry has no index of its own and its file is ContinuationFile's.
  int part = 1;
  std::string backup;
  uint64_t tarStart = 0;
  bool operator==(const CatalogueEntry&) const = default;
};

struct Catalogue {
  std::vector<CatalogueEntry> entries;
  bool operator==(const Catalogue&) const = default;
};

std::string FormatCatalogue(const Catalogue& catalogue);
// nothing for a damaged or cut catalogue
std::optional<Catalogue> ParseCatalogue(std::string_view text);

// "0001" for archive 1.
std::string ArchiveFileName(int number);
// The file base of part number of back-up id on a cartridge it continues
// onto: "part-<id>-<number>".
std::string ContinuationFile(const std::string& backup, int number);

}  // namespace zobtape
