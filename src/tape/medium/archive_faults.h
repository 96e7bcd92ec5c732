// What reading an archive file found wrong, in the words verify and restore
// both use: the file could not be read, its compressed data could not be,
// or its bytes are not those its record holds.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "tape/io/archive_source.h"
#include "tape/format/digest.h"
#include "tape/medium/medium.h"

namespace zobtape {

// Apart from the digest; blocks are named by the record's digest, or by
// the one found when there is no record.
std::vector<std::string> ReadingFaults(const Entry& e, const SourceOutcome& got);

// Bytes the file holds after the archive's recorded end, which no back-up
// wrote (they were not read): nothing when there are none.
std::optional<std::string> BytesAfterEnd(const Entry& e, const SourceOutcome& got);

// The digest found against the record's (e.record->digest must be there).
std::vector<std::string> DigestFaults(const Entry& e, const DigestComparison& c);

}  // namespace zobtape
