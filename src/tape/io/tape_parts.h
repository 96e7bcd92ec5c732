// An archive's tar stream on the cartridges of a tape drive, one part on
// each, moved by a thread of its own between the tape and a pipe.
//
// Writing, the records tar writes into the pipe go onto the tape one write
// each, their size kept. When the drive refuses a record for want of room
// (its early warning, or the end of the medium) the part ends there: its
// descriptor is closed (the drive writes the filemark) and the writer
// waits, and tar with it, until it is given the descriptor of the next
// cartridge, positioned where the next part goes, and writes the refused
// record there first.
//
//   TapePartWriter w(std::move(tape), TapeRecordBytes());
//   io.fd3 = w.TakePipeEnd();  ... tar -f /dev/fd/3 ...
//   while tar runs: if (w.WantsNextPart()) w.ContinueOn(NextCartridge());
//   std::string error = w.Finish();  std::vector<uint64_t> parts = w.Parts();
//
// Each part's bytes are hashed as they go onto the tape (SHA-256 of all of
// them), and again as they are read back, so that a part that does not
// give back what was written is found whatever else changed.
//
// Reading, the records of each part are read from where its cartridge was
// positioned to the next filemark, the parts one after the other into the
// one stream tar reads as `-f -`; open loads and positions each one.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "tape/format/digest.h"

namespace zobtape {

class TapePartWriter {
 public:
  // tape: the device opened for writing where the first part goes; hash:
  // whether each part's digest is made. Throws TapeError when the pipe
  // cannot be made.
  TapePartWriter(zob::UniqueFd tape, size_t recordBytes, bool hash = true);
  ~TapePartWriter();  // as Stop and Finish
  TapePartWriter(const TapePartWriter&) = delete;
  TapePartWriter& operator=(const TapePartWriter&) = delete;

  // The writing end of the pipe, for tar (ChildIo::fd3, which takes it
  // over); -1 once taken.
  int TakePipeEnd();
  uint64_t Bytes() const;  // written so far, every part (any thread)

  // Whether the writer waits for the next cartridge (any thread).
  bool WantsNextPart() const;
  // Once tar has ended: waits until the writer wants the next cartridge
  // (true) or has written all it will (false).
  bool AwaitNextPart();
  // The next cartridge's descriptor, positioned where its part goes.
  void ContinueOn(zob::UniqueFd tape);
  // Ends the writing: tar, writing on, meets a broken pipe; Finish
  // reports why.
  void Stop(const std::string& why);

  // Waits for the end of the stream and closes the tape (its filemark):
  // what went wrong, or "" when every byte is on the tape. A writer still
  // waiting for the next cartridge is stopped.
  std::string Finish();
  // The bytes of each part, in order (after Finish).
  std::vector<uint64_t> Parts() const;
  // The hex SHA-256 of each part's bytes, in order (after Finish); one for
  // each of Parts() once every byte is on the tape; none when not hashed.
  std::vector<std::string> PartDigests() const;

 private:
  void Write(const std::stop_token& stop);
  bool WriteRecord(const char* data, size_t n);
  bool NextPart(const std::stop_token& stop);
  void Fail(const std::string& why);

  size_t record_;
  bool hashing_;
  zob::UniqueFd tape_, mine_, theirs_;
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::optional<zob::UniqueFd> next_;
  std::vector<uint64_t> parts_ = {0};
  Sha256 hash_;                       // of the part being written (the writer's thread)
  std::vector<std::string> digests_;  // of the parts ended
  uint64_t bytes_ = 0;
  bool wants_ = false, done_ = false, stopped_ = false, finished_ = false;
  std::string error_;
  std::jthread thread_;  // last: stopped and joined before the rest goes
};

// What reading the parts found: the bytes read of each, and what failed.
struct TapePartsRead {
  std::vector<uint64_t> bytes;
  // The hex SHA-256 of each part read to its end (its filemark), in order.
  std::vector<std::string> digests;
  std::string error;           // "" when nothing failed
  bool notOpened = false;      // the error is open's: the part could not be had
  bool readerStopped = false;  // the reader took no more: the parts were not all read to their ends
};

// The largest record a tape's reader takes: no record tar writes is
// longer (a real drive returns a shorter one whole).
inline constexpr size_t kLargestTapeRecord = 1 << 20;

class TapePartReader;
// A reader of the one part of an archive on the tape device at path,
// which is positioned at it.
std::unique_ptr<TapePartReader> OnePartOfTape(const std::string& path);
// What reading the one part of archive n (its name in faults) found
// against the digest its member list keeps: nothing, or the fault.
std::optional<std::string> OnePartFault(const std::string& n, const TapePartsRead& got,
                                        const std::string& digest);

class TapePartReader {
 public:
  // open(i): the tape positioned at part i (0, 1, ...), opened for reading;
  // it throws TapeError naming what is wrong (a cartridge not there).
  using Opener = std::function<zob::UniqueFd(size_t part)>;
  // Throws TapeError when the pipe cannot be made.
  TapePartReader(size_t parts, size_t largestRecord, Opener open);
  ~TapePartReader();
  TapePartReader(const TapePartReader&) = delete;
  TapePartReader& operator=(const TapePartReader&) = delete;

  // The reading end of the pipe (ChildIo::stdinFd, which takes it over),
  // and the reading started; -1 once taken.
  int Start();
  // Waits for the thread: what each part gave, and what went wrong. A
  // reader that stops early ends the stream without an error.
  TapePartsRead Finish();

 private:
  void Read(const std::stop_token& stop);

  size_t parts_, record_;
  Opener open_;
  zob::UniqueFd mine_, theirs_;
  TapePartsRead got_;
  std::jthread thread_;  // last: stopped and joined before the rest goes
};

}  // namespace zobtape
