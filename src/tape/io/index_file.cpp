#include "tape/io/index_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tape/io/checked_folder.h"
#include "tape/format/error.h"
#include "tape/format/listing.h"
#include "tape/format/index.h"

namespace zobtape {
namespace {

constexpr size_t kChunk = 1 << 20;
constexpr size_t kMaxLine = 1 << 20;

std::string Why(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw TapeError(Why("cannot write", path));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Reads a file in pieces and hands over its complete lines; the last line
// needs no line end.
class LineReader {
 public:
  explicit LineReader(const std::string& path) : fd_(OpenMediaFile(path)) {}
  ~LineReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  bool Open() const { return fd_ >= 0; }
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
    buf_.erase(0, at_);
    at_ = 0;
    const size_t had = buf_.size();
    buf_.resize(had + kChunk);
    ssize_t n;
    do {
      n = ::read(fd_, buf_.data() + had, kChunk);
    } while (n < 0 && errno == EINTR);
    buf_.resize(had + static_cast<size_t>(n > 0 ? n : 0));
    if (n < 0) failed_ = true;
    if (n <= 0) eof_ = true;
  }
  int fd_;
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
  std::vector<std::string_view> lines(kept.begin(), kept.end());
  size_t next = 0;
  auto head = ParseIndexHead(lines, next);
  if (!head || next != lines.size()) return std::nullopt;
  return head;
}

}  // namespace

IndexWriter::IndexWriter(std::string path) : path_(std::move(path)), spoolPath_(path_ + ".members") {
  spool_ = CreateFileAt(spoolPath_, O_RDWR);
}

IndexWriter::~IndexWriter() {
  if (spool_ >= 0) ::close(spool_);
  ::unlink(spoolPath_.c_str());
  ::unlink((path_ + ".tmp").c_str());
}

void IndexWriter::Add(const Member& m) {
  pending_ += FormatIndexMember(m);
  ++count_;
  if (pending_.size() >= kChunk) FlushSpool();
}

void IndexWriter::FlushSpool() {
  WriteAll(spool_, pending_, spoolPath_);
  pending_.clear();
}

std::string IndexWriter::Finish(const Index& header) {
  FlushSpool();
  const std::string tmp = path_ + ".tmp";
  int out = CreateFileAt(tmp, O_WRONLY);
  Sha256 sha;
  try {
    auto put = [&](std::string_view bytes) {
      sha.Add(bytes);
      WriteAll(out, bytes, tmp);
    };
    put(FormatIndexHeader(header, count_));
    std::string chunk(kChunk, '\0');
    for (off_t at = 0;;) {
      ssize_t n = ::pread(spool_, chunk.data(), chunk.size(), at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw TapeError(Why("cannot read", spoolPath_));
      if (n == 0) break;
      put(std::string_view(chunk.data(), static_cast<size_t>(n)));
      at += n;
    }
    put(std::string(kIndexEnd) + "\n");
    if (::fsync(out) != 0) throw TapeError(Why("cannot write to disk", tmp));
  } catch (...) {
    ::close(out);
    throw;
  }
  if (::close(out) != 0) throw TapeError(Why("cannot write", tmp));
  if (::rename(tmp.c_str(), path_.c_str()) != 0) throw TapeError(Why("cannot rename", tmp));
  return sha.FinishHex();
}

std::optional<Index> ReadIndexHeader(const std::string& path) {
  LineReader in(path);
  if (!in.Open()) return std::nullopt;
  auto head = ReadHead(in);
  if (!head) return std::nullopt;
  return std::move(head->header);
}

bool ForEachIndexMember(const std::string& path, const std::function<bool(const Member&)>& take) {
  LineReader in(path);
  if (!in.Open()) return false;
  auto head = ReadHead(in);
  if (!head) return false;
  for (uint64_t k = 0; k < head->count; ++k) {
    auto line = in.Next();
    auto m = line ? ParseIndexMember(*line, head->format) : std::nullopt;
    if (!m) return false;
    if (!take(*m)) return true;
  }
  auto last = in.Next();
  return !in.Failed() && last && *last == kIndexEnd;
}

std::optional<std::string> FileSha256Hex(const std::string& path) {
  int fd = OpenMediaFile(path);
  if (fd < 0) return std::nullopt;
  Sha256 sha;
  std::string chunk(kChunk, '\0');
  while (true) {
    ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    sha.Add(std::string_view(chunk.data(), static_cast<size_t>(n)));
  }
  ::close(fd);
  return sha.FinishHex();
}

}  // namespace zobtape
