// The member list of an archive (its ".idx" file) written and read a member
// at a time, so that a back-up, a verification or a restore of millions of
// files never holds the list whole.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tape/format/digest.h"
#include "tape/format/index.h"
#include "tape/format/listing.h"

namespace zobtape {

// Members are spooled to a file beside the index as they come; Finish
// writes the index itself (header, members, end) to a temporary file,
// syncs it and renames it into place, so the index at path is either the
// old one or the whole new one. Throws TapeError on any failure.
class IndexWriter {
 public:
  explicit IndexWriter(std::string path);
  ~IndexWriter();  // drops the spool and any temporary file left
  IndexWriter(const IndexWriter&) = delete;
  IndexWriter& operator=(const IndexWriter&) = delete;

  void Add(const Member& m);
  uint64_t Count() const { return count_; }
  // header.members is not looked at. Returns the hex SHA-256 of the index
  // written, for the catalogue.
  std::string Finish(const Index& header);

 private:
  void FlushSpool();
  std::string path_, spoolPath_;
  int spool_ = -1;
  std::string pending_;
  uint64_t count_ = 0;
};

// The header of an index file (members empty); nothing when the file is
// missing or its header damaged.
std::optional<Index> ReadIndexHeader(const std::string& path);

// Hands the members of an index file to take, in archive order, until take
// returns false. Returns false when the file cannot be read, or turns out
// damaged or cut (after handing the members before the damage).
bool ForEachIndexMember(const std::string& path, const std::function<bool(const Member&)>& take);

// The hex SHA-256 of a file read in pieces; nothing when it cannot be read.
std::optional<std::string> FileSha256Hex(const std::string& path);

}  // namespace zobtape
