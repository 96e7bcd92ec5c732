// Restoring one member from its recorded place in the archive, reading
// only its own bytes: from the archive file (at its block, or decompressing
// only the frames it spans) or from the tape record holding it. What is
// found there is checked against the member list before tar is given it;
// what does not match is no fault of the archive, only a reason to read it
// whole instead.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tape/format/digest.h"
#include "tape/io/process.h"
#include "tape/format/listing.h"

namespace zobtape {

class CheckedFile;
class TarStream;

struct ArchivePlace {
  std::string path;  // the archive file, or the tape device positioned at its file
  bool device = false;
  std::optional<ArchiveDigest> digest;  // of the file's bytes, checked as they are read
  std::optional<bool> compressed;       // nothing: told by the file's first bytes
  // A back-up that spans cartridges: the file of each part, in the order of
  // the tar stream, read one after the other (path, digest and compressed
  // above are then the first part's).
  struct Part {
    std::string path;
    std::optional<ArchiveDigest> digest;
    std::optional<bool> compressed;
    uint64_t tarStart = 0, tarBytes = 0;
  };
  std::vector<Part> parts = {};
  // Parts on the cartridges of a tape device: the cartridge of part i
  // loaded and positioned at the part's tape file; returns the device.
  std::function<std::string(size_t part)> tapePart = {};
};

struct StraightRestore {
  // false: nothing was done; why says what kept the member from being
  // read at its place.
  bool done = false;
  std::string why;
  Result tar;                         // done: what tar said and its status
  std::vector<std::string> problems;  // done: damage and read errors met on the way
};

// The tar stream of the archive at place from offset on; file is the
// archive file opened (nothing on a tape device). Nothing, and why, when
// the archive cannot be read from there.
std::unique_ptr<TarStream> StreamFrom(const ArchivePlace& place, CheckedFile* file, uint64_t offset,
                                      std::string& why);

// Why a member is not read from its place whatever the archive holds;
// nothing when it may be.
std::optional<std::string> WhyNotStraight(const Member& m);

// Extracts m with tar (extract: its argument vector, reading the archive
// from standard input) fed the member's bytes alone.
StraightRestore RestoreStraight(const ArchivePlace& place, const Member& m,
                                const std::vector<std::string>& extract);

}  // namespace zobtape
