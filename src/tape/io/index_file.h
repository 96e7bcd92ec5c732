// The member list of an archive (its ".idx" file) written and read a member
// at a time, so that a back-up, a verification or a restore of millions of
// files never holds the list whole. New lists keep their members in
// compressed frames (member_frames.h); older ones, plain lines, are read
// as they are.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "tape/format/digest.h"
#include "tape/format/index.h"
#include "tape/format/listing.h"
#include "tape/io/member_frames.h"

namespace zobtape {

// Members are spooled to a file beside the index as they come (in frames,
// or as plain lines); Finish writes the index itself (header, then the
// table and the frames, or the lines and "end") to a temporary file, syncs
// it and renames it into place, so the index at path is either the old one
// or the whole new one. Throws TapeError on any failure.
class IndexWriter {
 public:
  explicit IndexWriter(std::string path, ListLayout layout = ListLayout::Frames);
  ~IndexWriter();  // drops the spool and any temporary file left
  IndexWriter(const IndexWriter&) = delete;
  IndexWriter& operator=(const IndexWriter&) = delete;

  void Add(const Member& m);
  uint64_t Count() const { return count_; }
  // header.members is not looked at. Returns the digest of the index
  // written (IndexFileDigest), for the catalogue.
  std::string Finish(const Index& header);

 private:
  void CloseFrame();
  void Spool(std::string_view bytes);
  std::string path_, spoolPath_;
  ListLayout layout_;
  zob::UniqueFd spool_;
  std::string pending_;  // the lines of the frame being gathered
  std::vector<std::string> pendingNames_;
  std::vector<FrameRecord> frames_;
  uint64_t count_ = 0;
};

// An index file opened for reading: its header, and for a list in frames
// (format 3) its table of frames, checked against the member count; each
// frame is read when asked for. Head() is nothing when the file cannot be
// read or its header or table is damaged.
class ListFile {
 public:
  explicit ListFile(const std::string& path);
  bool Open() const { return static_cast<bool>(fd_); }
  const std::optional<IndexHead>& Head() const { return head_; }
  const std::vector<FrameRecord>& Frames() const { return frames_; }
  // The member lines of frame k, checked (OpenFrame); nothing when it
  // cannot be read or is damaged.
  std::optional<std::string> FrameLines(size_t k) const;
  // Whether the file ends where its last frame does.
  bool EndsAfterLastFrame() const;
  // Of a list in frames: the SHA-256 of its header and table.
  std::optional<std::string> Digest() const;

 private:
  static constexpr size_t kHeadChunk = 64 << 10, kMaxHead = 1 << 20, kMaxHeaderLines = 64;
  static constexpr uint64_t kMaxTable = 1ull << 30;
  bool ReadHead();
  bool ReadTable();
  size_t ReadAt(char* into, size_t n, uint64_t at) const;
  zob::UniqueFd fd_;
  std::optional<IndexHead> head_;
  uint64_t headBytes_ = 0, end_ = 0;
  std::string headText_, table_;
  std::vector<FrameRecord> frames_;
  std::vector<uint64_t> offsets_;
};

// The digest the catalogue records of an index file: for a list in frames
// the SHA-256 of its header and table (which hold the digest of each
// frame), for an older index the SHA-256 of the whole file; nothing when
// it cannot be read.
std::optional<std::string> IndexFileDigest(const std::string& path);

// The header of an index file (members empty); nothing when the file is
// missing or its header damaged.
std::optional<Index> ReadIndexHeader(const std::string& path);

// Hands the members of an index file to take, in archive order, until take
// returns false. Returns false when the file cannot be read, or turns out
// damaged or cut (after handing the members before the damage); damage,
// when given, then says what is wrong ("frame 3 of 12 (members 1,025 to
// 1,536) is damaged").
bool ForEachIndexMember(const std::string& path, const std::function<bool(const Member&)>& take,
                        std::string* damage = nullptr);

// What a message about a damaged list adds of the damage: " (frame 3 of 12
// ... is damaged)", or nothing when not told.
std::string DamageNote(const std::string& damage);

// The hex SHA-256 of a file read in pieces; nothing when it cannot be read.
std::optional<std::string> FileSha256Hex(const std::string& path);

}  // namespace zobtape
