/*
 * Writes and reads the member list of an archive, either as plain lines or as compressed frames
 * behind a table. IndexWriter gathers members in a spool file, because the header that precedes
 * them holds their count, and Finish joins header, table and spool into a temporary that is
 * renamed into place. ListFile reads the header and the table and fetches single frames by offset,
 * while LineReader goes through a list in lines from front to back. ForEachIndexMember picks
 * between the two by the header and hands each parsed member to a callback.
 */
#include "tape/io/index_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tape/format/error.h"
#include "tape/format/figures.h"
#include "tape/format/index.h"
#include "tape/format/listing.h"
#include "tape/io/checked_folder.h"
#include "tape/io/zstd_frames.h"

namespace zobtape {
namespace {

constexpr size_t kChunk = 1 << 20;
constexpr size_t kMaxLine = 1 << 20;

std::string Why(const std::string& what, const std::string& path) {
  return zob::ErrnoMessage(what + " " + path);
}

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
  if (!zob::WriteAll(fd, bytes)) throw TapeError(Why("cannot write", path));
}

// Reads a file in pieces and hands over its complete lines; the last line
// needs no line end.
class LineReader {
 public:
  explicit LineReader(const std::string& path) : fd_(OpenMediaFile(path)) {}
  bool Open() const { return static_cast<bool>(fd_); }
  bool Failed() const { return failed_; }
  // The next line, valid until the next call; nothing at the end.
  std::optional<std::string_view> Next() {
    while (true) {
      size_t nl = buf_.find('\n', at_);
      if (nl != std::string::npos) {
        std::string_view line(buf_.data() + at_, nl - at_);
        at_ = nl + 1;
        return line;
      }
      // No line of a member list is this long: the file is damaged (or
      // made to fill the memory).
      if (buf_.size() - at_ > kMaxLine) {
        failed_ = true;
        return std::nullopt;
      }
      if (eof_) {
        if (at_ >= buf_.size()) return std::nullopt;
        std::string_view line(buf_.data() + at_, buf_.size() - at_);
        at_ = buf_.size();
        return line;
      }
      Fill();
    }
  }

 private:
  void Fill() {
    // Dropping the lines already given keeps the buffer small, and the unfinished line at its
    // front joins up with the next chunk. This moves the bytes, which is why a line from Next is
    // valid only until the next call.
    buf_.erase(0, at_);
    at_ = 0;
    const size_t had = buf_.size();
    buf_.resize(had + kChunk);
    ssize_t n;
    do {
      n = ::read(fd_.Get(), buf_.data() + had, kChunk);
    } while (n < 0 && errno == EINTR);
    buf_.resize(had + static_cast<size_t>(n > 0 ? n : 0));
    // A read error also sets eof_, so Next stops as it does at a real end; only Failed tells the
    // two apart.
    if (n < 0) failed_ = true;
    if (n <= 0) eof_ = true;
  }
  zob::UniqueFd fd_;
  std::string buf_;
  size_t at_ = 0;
  bool eof_ = false, failed_ = false;
};

// The header lines of an index: up to its "members" line.
std::optional<IndexHead> ReadHead(LineReader& in) {
  std::vector<std::string> kept;
  while (auto line = in.Next()) {
    kept.emplace_back(*line);
    if (kept.back().starts_with("members ")) break;
    if (kept.size() > 64) return std::nullopt;  // no header is this long
  }
  // The views are taken once kept has stopped growing, as growth could move the strings they point
  // into.
  std::vector<std::string_view> lines(kept.begin(), kept.end());
  size_t next = 0;
  auto head = ParseIndexHead(lines, next);
  // ParseIndexHead must have used up every line; leftovers make the header damaged.
  if (!head || next != lines.size()) return std::nullopt;
  return head;
}

}  // namespace

// The spool is opened for reading too, because Finish copies it back out.
IndexWriter::IndexWriter(std::string path, ListLayout layout)
    : path_(std::move(path)), spoolPath_(path_ + ".members"), layout_(layout) {
  spool_ = CreateFileAt(spoolPath_, O_RDWR);
}

// After a successful Finish the temporary has already been renamed, so only the spool is left to
// remove. A writer dropped earlier leaves whatever stood at path_ untouched.
IndexWriter::~IndexWriter() {
  spool_.Reset();
  ::unlink(spoolPath_.c_str());
  ::unlink((path_ + ".tmp").c_str());
}

void IndexWriter::Add(const Member& m) {
  pending_ += FormatIndexMember(m);
  ++count_;
  if (layout_ == ListLayout::Lines) {
    if (pending_.size() >= kChunk) Spool(pending_);
    return;
  }
  pendingNames_.push_back(m.name);
  // The size is tested after the line is added, so a frame holds whole lines and may run past
  // kFrameLineBytes by part of the last one.
  if (pending_.size() >= kFrameLineBytes) CloseFrame();
}

// What is cleared is pending_, not the argument. For a list in lines the argument is a view of
// pending_ itself, so clearing has to follow the write; for a frame, pending_ holds the lines that
// were just compressed into it.
void IndexWriter::Spool(std::string_view bytes) {
  WriteAll(spool_.Get(), bytes, spoolPath_);
  pending_.clear();
}

// The members gathered so far become a frame, written to the spool; its
// record waits in memory for the table (some ten bits a member).
void IndexWriter::CloseFrame() {
  // Finish calls this even when the last Add has just closed a frame, and no empty frame may be
  // written then.
  if (pendingNames_.empty()) return;
  FrameRecord r;
  r.members = static_cast<uint32_t>(pendingNames_.size());
  r.lineBytes = static_cast<uint32_t>(pending_.size());
  const std::string frame = CompressFrame(pending_);
  r.frameBytes = static_cast<uint32_t>(frame.size());
  // The digest is of the compressed bytes, as they lie in the file.
  r.sha256 = Sha256Hex(frame);
  NameFilter filter(NameFilter::BytesFor(r.members));
  for (const std::string& name : pendingNames_) filter.Add(name);
  r.filter = filter.Bits();
  Spool(frame);
  frames_.push_back(std::move(r));
  pendingNames_.clear();
}

// The last members have to be spooled first, since the table needs their frame and the header
// needs the table's size. The result is the digest of the whole file for a list in lines, but of
// header and table alone for one in frames: the table carries each frame's own digest, so the
// frames are covered through it.
std::string IndexWriter::Finish(const Index& header) {
  const bool framed = layout_ == ListLayout::Frames;
  if (framed)
    CloseFrame();
  else
    Spool(pending_);
  const std::string table = framed ? FormatFrameTable(frames_) : std::string();
  const std::string head = framed
                               ? FormatIndexHeader(header, count_, FramedList{frames_.size(), table.size()})
                               : FormatIndexHeader(header, count_);
  const std::string tail = framed ? std::string() : std::string(kIndexEnd) + "\n";
  const std::string tmp = path_ + ".tmp";
  zob::UniqueFd out = CreateFileAt(tmp, O_WRONLY);
  Sha256 whole;  // of a list in lines, whose digest is of all of it
  {
    auto put = [&](std::string_view bytes) {
      if (!framed) whole.Add(bytes);
      WriteAll(out.Get(), bytes, tmp);
    };
    put(head);
    put(table);
    std::string chunk(kChunk, '\0');
    // Reading by offset starts at the spool's beginning, although its file position stands at the
    // end after the writes.
    for (off_t at = 0;;) {
      ssize_t n = ::pread(spool_.Get(), chunk.data(), chunk.size(), at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw TapeError(Why("cannot read", spoolPath_));
      if (n == 0) break;
      put(std::string_view(chunk.data(), static_cast<size_t>(n)));
      at += n;
    }
    put(tail);
    // The data is flushed before the rename, so that a crash cannot leave the final name on a file
    // whose contents never reached the disk.
    if (::fsync(out.Get()) != 0) throw TapeError(Why("cannot write to disk", tmp));
  }
  if (!out.Close()) throw TapeError(Why("cannot write", tmp));
  if (::rename(tmp.c_str(), path_.c_str()) != 0) throw TapeError(Why("cannot rename", tmp));
  return framed ? Sha256Hex(head + table) : whole.FinishHex();
}

// A list in frames with a bad table loses its header as well, so an empty head_ stands for either
// kind of damage.
ListFile::ListFile(const std::string& path) : fd_(OpenMediaFile(path)) {
  if (!fd_ || !ReadHead()) return;
  if (head_->framed && !ReadTable()) head_.reset();
}

// The header, read a chunk at a time up to its "members" line; false when
// it is damaged or cut (head_ then holds nothing).
bool ListFile::ReadHead() {
  std::string held;
  for (uint64_t at = 0; !head_;) {
    // The header ends at its "members" line; no header is longer than this.
    if (held.size() > kMaxHead) return false;
    const size_t had = held.size();
    held.resize(had + kHeadChunk);
    const size_t got = ReadAt(held.data() + had, kHeadChunk, at);
    held.resize(had + got);
    at += got;
    std::vector<std::string_view> lines;
    // Each round splits the text again from its start, because resizing held may have moved the
    // bytes that earlier views pointed to.
    size_t from = 0;
    for (size_t nl; lines.size() <= kMaxHeaderLines && (nl = held.find('\n', from)) != std::string::npos;
         from = nl + 1) {
      lines.emplace_back(held.data() + from, nl - from);
      if (!lines.back().starts_with("members ")) continue;
      size_t next = 0;
      auto head = ParseIndexHead(lines, next);
      if (!head || next != lines.size()) return false;
      head_ = std::move(head);
      // The header's length includes its last line end. It is also the offset of what follows,
      // which the chunk just read may already hold in part.
      headBytes_ = nl + 1;
      break;
    }
    // Nothing read means the end of the file or a read error; without a "members" line by then the
    // header is cut.
    if (!head_ && (got == 0 || lines.size() > kMaxHeaderLines)) return false;
  }
  headText_ = held.substr(0, static_cast<size_t>(headBytes_));
  return true;
}

// The table of frames after the header of a list in frames, and where
// each frame starts; false when it is damaged or does not count the
// header's members.
bool ListFile::ReadTable() {
  const uint64_t tableBytes = head_->framed->tableBytes;
  // The size comes from the file, so it is bounded before memory is set aside for it.
  if (tableBytes > kMaxTable) return false;
  table_.resize(static_cast<size_t>(tableBytes));
  auto frames = ReadAt(table_.data(), table_.size(), headBytes_) == table_.size()
                    ? ParseFrameTable(table_, head_->framed->frames)
                    : std::nullopt;
  uint64_t members = 0;
  if (frames)
    for (const FrameRecord& f : *frames) members += f.members;
  if (!frames || members != head_->count) return false;
  frames_ = std::move(*frames);
  // Frames follow the table without gaps. With a header of 300 bytes, a table of 200 and frames of
  // 1000 and 700, the offsets are 500 and 1500 and end_ is 2200.
  uint64_t at = headBytes_ + tableBytes;
  for (const FrameRecord& f : frames_) {
    offsets_.push_back(at);
    at += f.frameBytes;
  }
  end_ = at;
  return true;
}

// Returns fewer than n bytes at the end of the file and on an error alike, so callers compare the
// count with what they asked for.
size_t ListFile::ReadAt(char* into, size_t n, uint64_t at) const {
  size_t done = 0;
  while (done < n) {
    ssize_t got = ::pread(fd_.Get(), into + done, n - done, static_cast<off_t>(at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

// Covers the same bytes as the digest IndexWriter::Finish returns for a list in frames. A list in
// lines gives nothing here, and IndexFileDigest hashes the whole file instead.
std::optional<std::string> ListFile::Digest() const {
  if (!head_ || !head_->framed) return std::nullopt;
  return Sha256Hex(headText_ + table_);
}

std::optional<std::string> ListFile::FrameLines(size_t k) const {
  if (k >= frames_.size()) return std::nullopt;
  std::string frame(frames_[k].frameBytes, '\0');
  if (ReadAt(frame.data(), frame.size(), offsets_[k]) != frame.size()) return std::nullopt;
  return OpenFrame(frames_[k], frame);
}

// Bytes added behind the last frame are covered by neither the table nor a frame's digest, so the
// file's size has to show them.
bool ListFile::EndsAfterLastFrame() const {
  struct stat st {};
  return ::fstat(fd_.Get(), &st) == 0 && static_cast<uint64_t>(st.st_size) == end_;
}

std::optional<std::string> IndexFileDigest(const std::string& path) {
  ListFile list(path);
  if (auto digest = list.Digest()) return digest;
  return FileSha256Hex(path);
}

std::optional<Index> ReadIndexHeader(const std::string& path) {
  ListFile list(path);
  if (!list.Head()) return std::nullopt;
  return list.Head()->header;
}

namespace {

// A list in frames, a frame at a time; each frame's digest is checked
// before a member of it is handed on.
bool ForEachFramedMember(const ListFile& list, const std::function<bool(const Member&)>& take,
                         std::string* damage) {
  const auto& frames = list.Frames();
  for (size_t k = 0; k < frames.size(); ++k) {
    auto lines = list.FrameLines(k);
    if (!lines) {
      if (damage) *damage = DescribeFrame(frames, k) + " is damaged";
      return false;
    }
    std::string_view rest = *lines;
    for (size_t nl; (nl = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(nl + 1)) {
      auto m = ParseIndexMember(rest.substr(0, nl), list.Head()->format);
      if (!m) {
        if (damage) *damage = DescribeFrame(frames, k) + " holds a damaged member";
        return false;
      }
      // A callback that returns false has seen enough: that counts as success, and the rest of the
      // list stays unchecked.
      if (!take(*m)) return true;
    }
  }
  if (!list.EndsAfterLastFrame()) {
    if (damage) *damage = "it does not end after its last frame";
    return false;
  }
  return true;
}

}  // namespace

bool ForEachIndexMember(const std::string& path, const std::function<bool(const Member&)>& take,
                        std::string* damage) {
  {
    // Opened first just to learn the layout; a list in lines is then read afresh from its start by
    // LineReader, once this one is closed.
    ListFile list(path);
    if (!list.Open()) {
      if (damage) *damage = "it cannot be read";
      return false;
    }
    if (list.Head() && list.Head()->framed) return ForEachFramedMember(list, take, damage);
  }
  LineReader in(path);
  auto head = in.Open() ? ReadHead(in) : std::nullopt;
  if (!head) {
    if (damage) *damage = "its header is damaged";
    return false;
  }
  for (uint64_t k = 0; k < head->count; ++k) {
    auto line = in.Next();
    auto m = line ? ParseIndexMember(*line, head->format) : std::nullopt;
    if (!m) {
      if (damage) *damage = "member " + WithCommas(k + 1) + " of " + WithCommas(head->count) + " is damaged";
      return false;
    }
    if (!take(*m)) return true;
  }
  // The end mark must come right after the counted members. This catches a file cut exactly
  // between two lines, which would otherwise look whole, and one that holds more members than its
  // header says.
  auto last = in.Next();
  if (!in.Failed() && last && *last == kIndexEnd) return true;
  if (damage) *damage = "it is cut short";
  return false;
}

std::string DamageNote(const std::string& damage) { return damage.empty() ? "" : " (" + damage + ")"; }

// Gives nothing when the file cannot be opened or a read fails, never a digest of just the part
// that was read.
std::optional<std::string> FileSha256Hex(const std::string& path) {
  const zob::UniqueFd fd = OpenMediaFile(path);
  if (!fd) return std::nullopt;
  Sha256 sha;
  std::string chunk(kChunk, '\0');
  while (true) {
    ssize_t n = ::read(fd.Get(), chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    sha.Add(std::string_view(chunk.data(), static_cast<size_t>(n)));
  }
  return sha.FinishHex();
}

}  // namespace zobtape
