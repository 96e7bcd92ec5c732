/*
 * Extracts one member by entering the archive at its recorded block instead of at the start.
 * RestoreStraight gets a stream from StreamFrom, which picks the reader for a tape, a plain file,
 * a zstd file or a run of parts. It parses the headers found there, compares them with the listed
 * member, and only then feeds the member's pieces to tar. A TapeError or mismatch before that
 * feeding returns done false with a reason; a later TapeError is kept in problems with done true.
 * RestoreStraight does not call WhyNotStraight: asking it first is left to the caller.
 */
#include "tape/io/straight_restore.h"

#include <algorithm>
#include <memory>

#include "tape/io/archive_source.h"
#include "tape/io/child_feed.h"
#include "tape/format/error.h"
#include "tape/io/member_reader.h"
#include "tape/format/tar_names.h"
#include "tape/format/listing.h"
#include "tape/format/link_name.h"

namespace zobtape {
namespace {

StraightRestore NotThere(std::string why) {
  StraightRestore s;
  s.why = std::move(why);
  return s;
}

// What the headers at the member's place say against what the member list
// says of it.
std::optional<std::string> Mismatch(const MemberExtent& found, const Member& m) {
  // A listed member can have several readings as path and link; one that equals the path found is
  // enough.
  const std::vector<LinkReading> readings = LinkReadings(m);
  if (std::none_of(readings.begin(), readings.end(),
                   [&](const LinkReading& r) { return r.path == found.path; }))
    return "another member (" + QuoteTarName(found.path) + ") is at its place";
  if (found.type != m.type) return "a member of another kind is at its place";
  if (m.type == '-' && found.size != m.size) return "the member at its place has another size";
  return std::nullopt;
}

// The tar stream of the parts of a back-up that spans cartridges, from an
// offset on: each part's file opened in turn, its digest blocks checked as
// they are read; damaged bytes end the stream with an error.
class PartsStream : public TarStream {
 public:
  PartsStream(std::vector<ArchivePlace::Part> parts, std::function<std::string(size_t)> tapePart,
              uint64_t from)
      : parts_(std::move(parts)), tapePart_(std::move(tapePart)) {
    while (at_ < parts_.size() && from >= parts_[at_].tarStart + parts_[at_].tarBytes) ++at_;
    // With parts of 1000 and 500 bytes, offset 1200 passes over the first and leaves 200 to skip
    // in the second; offset 1000 enters the second at 0.
    if (at_ < parts_.size()) skip_ = from - std::min(from, parts_[at_].tarStart);
  }
  bool Holds() const { return at_ < parts_.size(); }
  std::string Next() override {
    while (at_ < parts_.size()) {
      if (!inner_) Open();
      std::string piece = inner_->Next();
      // Checked before the piece is handed on, and also when it is empty, so damage met at a
      // part's very end still stops the stream.
      if (file_ && !file_->DamagedBlocks().empty())
        throw TapeError("damaged bytes in " + parts_[at_].path + ", " +
                        DescribeBlock(*parts_[at_].digest, file_->DamagedBlocks().front()));
      if (!piece.empty()) return piece;
      // The stream was built on *file_, so it goes first.
      inner_.reset();
      file_.reset();
      ++at_;
    }
    return {};
  }

 private:
  void Open() {
    const ArchivePlace::Part& p = parts_[at_];
    if (tapePart_) {
      // The tape before is closed (inner_ reset): the next is positioned.
      inner_ = std::make_unique<TapeStream>(tapePart_(at_), skip_);
      // Only the first part opened is entered midway; the later ones are read from their start.
      skip_ = 0;
      return;
    }
    file_ = std::make_unique<CheckedFile>(p.path, p.digest);
    ArchivePlace one{p.path, false, p.digest, p.compressed};
    std::string why;
    // The place passed here has no parts of its own, so StreamFrom picks a single-file reader and
    // does not come back to this class.
    inner_ = StreamFrom(one, file_.get(), skip_, why);
    skip_ = 0;
    if (!inner_) throw TapeError(p.path + ": " + why);
  }
  std::vector<ArchivePlace::Part> parts_;
  std::function<std::string(size_t)> tapePart_;
  size_t at_ = 0;
  uint64_t skip_ = 0;
  std::unique_ptr<CheckedFile> file_;
  std::unique_ptr<TarStream> inner_;
};

}  // namespace

std::unique_ptr<TarStream> StreamFrom(const ArchivePlace& place, CheckedFile* file, uint64_t offset,
                                      std::string& why) {
  if (!place.parts.empty()) {
    auto s = std::make_unique<PartsStream>(place.parts, place.tapePart, offset);
    if (s->Holds()) return s;
    why = "its place is past the end of the archive";
    return nullptr;
  }
  // Decided before anything touches file, which is null for a device.
  if (place.device) return std::make_unique<TapeStream>(place.path, offset);
  if (!(place.compressed ? *place.compressed : StartsWithZstdFrame(file->Fd())))
    return std::make_unique<PlainFileStream>(*file, offset);
  auto frames =
      ReadSeekTable(file->Fd(), place.digest ? std::optional<uint64_t>(place.digest->bytes) : std::nullopt);
  if (!frames) {
    why = "the table of its compressed frames cannot be read";
    return nullptr;
  }
  auto s = std::make_unique<CompressedFileStream>(*file, std::move(*frames), offset);
  if (s->Holds()) return s;
  why = "its place is past the end of the archive";
  return nullptr;
}

std::optional<std::string> WhyNotStraight(const Member& m) {
  if (IsDirectory(m)) return "it is a directory";
  if (m.type == 'h') return "it is a hard link, whose data may be in another member";
  if (m.type == kUncertain) return "the back-up could not tell whether it holds it";
  // Block 0 holds the archive's top directory: no file starts there, and
  // an older member list writes 0 for every member.
  if (m.block == 0) return "its place in the archive is not recorded (an older list of members)";
  return std::nullopt;
}

StraightRestore RestoreStraight(const ArchivePlace& place, const Member& m,
                                const std::vector<std::string>& extract) {
  // Declared before stream so that it is destroyed after it: the stream may read through this
  // file.
  std::unique_ptr<CheckedFile> file;
  std::unique_ptr<TarStream> stream;
  std::string why;
  try {
    if (!place.device) file = std::make_unique<CheckedFile>(place.path, place.digest);
    // The list counts in tar blocks, the stream in bytes: at 512 bytes a block, block 3 is offset
    // 1536.
    stream = StreamFrom(place, file.get(), m.block * kTarBlock, why);
  } catch (const TapeError& e) {
    return NotThere(e.what());
  }
  if (!stream) return NotThere(why);
  MemberBytes bytes(*stream);
  ExtentParse found;
  try {
    found = bytes.Start();
  } catch (const TapeError& e) {
    return NotThere(e.what());
  }
  if (found.kind != ExtentParse::Kind::kFound) return NotThere(found.why);
  if (auto wrong = Mismatch(found.extent, m)) return NotThere(*wrong);

  StraightRestore s;
  // Set before tar is run: from here on files may have been written, so a failure no longer counts
  // as nothing done.
  s.done = true;
  try {
    s.tar = RunFeeding(extract, [&] { return bytes.NextPiece(); });
  } catch (const TapeError& e) {
    s.problems.push_back(e.what());
    // The throw left s.tar unassigned; 2 is the status GNU tar itself gives for a fatal error.
    s.tar.status = 2;
  }
  if (file)
    for (size_t b : file->DamagedBlocks())
      s.problems.push_back("damaged bytes in " + DescribeBlock(*place.digest, b));
  return s;
}

}  // namespace zobtape
