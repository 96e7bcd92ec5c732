// A verification of one drive's back-ups on the cartridge, as the steps of
// one run share it: verify.cpp holds its flow, verify_reading.cpp the
// reading of an archive, verify_compare.cpp its comparison with the disk.
// Used by the verify command alone.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tape/cmd/archive_verdict.h"
#include "tape/cmd/drive_target.h"
#include "tape/cmd/report.h"
#include "tape/cmd/screen.h"
#include "tape/cmd/tar_run.h"
#include "tape/format/member_check.h"
#include "tape/format/tar_output.h"
#include "tape/io/archive_source.h"
#include "tape/io/remote_link.h"
#include "tape/io/tape_parts.h"
#include "tape/io/tape_pipe.h"
#include "tape/medium/archive_faults.h"
#include "tape/medium/lock.h"
#include "tape/medium/medium.h"
#include "tape/medium/spanned_archive.h"

namespace zobtape {

// The changes found on disk: as many as a screen can show, and how many.
struct Changes {
  static constexpr size_t kKept = 100;
  std::vector<std::string> shown;
  uint64_t count = 0;
  void Add(std::string text) {
    ++count;
    if (shown.size() < kKept) shown.push_back(std::move(text));
  }
};

// One archive's reading from the medium, for its digest and for tar.
struct ArchiveRead {
  std::string tarArchive;  // what tar -d reads: the file, or "-" for a pipe
  ChildIo io;
  // A back-up that spans cartridges is read part after part, each
  // against the record its own cartridge keeps.
  std::unique_ptr<SpannedSource> spanned;
  std::unique_ptr<ArchiveSource> source;
  // An archive in one part on a tape whose index keeps its digest: read
  // through a pipe, hashed on the way.
  std::unique_ptr<TapePartReader> tape;
  const ArchiveDigest* recorded = nullptr;
  bool digested = false;

  void Cancel() {
    if (source) source->Cancel();
    if (spanned) spanned->Cancel();
  }
};

// Members whose times the archive cannot hold, with the time the member
// list keeps for them.
using HeldTimes = std::map<std::string, std::string>;

class VerifyRun {
 public:
  explicit VerifyRun(Screen& s) : s_(s) {}
  int Run(const std::vector<std::string>& operands);

 private:
  using Clock = std::chrono::steady_clock;

  int Fail(const std::string& reason, const std::vector<std::string>& notes) {
    return Terminated(s_, "Verify", reason, notes);
  }
  std::optional<int> Start(const std::vector<std::string>& operands);
  std::optional<int> ReadCartridge();
  int NoBackUpHere();
  std::optional<int> CheckArchives(const std::vector<const Entry*>& mine);
  int Verified(size_t archives);
  void ListChanges(int& row, const std::string& heading, const Changes& changes);
  std::vector<std::string> CheckArchive(const Entry& e, size_t k, size_t of);
  ArchiveRead OpenArchive(const Entry& e);
  HeldTimes NoteMembers(const Entry& e);
  TarOutcome CompareWithDisk(ArchiveRead& read, const HeldTimes& unheldTimes, MemberCheck& members,
                             Comparison& cmp, ArchiveFindings& found);
  TarCallbacks FollowCompare(Comparison& cmp, const ArchiveRead& read);
  void FinishCompare(const TarOutcome& tar, Comparison& cmp);
  void FileFindings(const Entry& e, ArchiveRead& read, ArchiveFindings& found);
  std::unique_ptr<ArchiveSource> StartReading(const std::string& archive,
                                              const std::optional<CatalogueEntry>& record, ChildIo& io,
                                              std::string& tarArchive);
  void SortDifferences(const Member* member, const Differences& differences, bool digested,
                       std::vector<Suspect>& suspects, std::vector<std::string>& faults);
  void Draw(const std::string& now);
  std::optional<int> Connect();
  std::vector<std::string> Compare(const std::string& tarArchive) const;

  Screen& s_;
  Target t_;
  DriveSpec drive_;
  std::unique_ptr<DriveLock> lock_;
  std::unique_ptr<Medium> medium_;
  Contents contents_;
  std::string dir_;
  Changes changed_;
  Changes changing_;  // members tar read while they changed
  uint64_t checkedMembers_ = 0, checkedBytes_ = 0, pendingBytes_ = 0;
  Clock::time_point start_ = Clock::now();
  std::unique_ptr<CancelKeys> keys_;
  bool cancelled_ = false;
  std::unique_ptr<RemoteLink> link_;    // a drive on another machine
  std::unique_ptr<TapePipe> fromTape_;  // its archive read from a tape device
  const std::thread::id screenThread_ = std::this_thread::get_id();
  std::mutex wantedMutex_;
  std::string wanted_;  // the tape cartridge the person is asked for, while it is awaited
};

}  // namespace zobtape
