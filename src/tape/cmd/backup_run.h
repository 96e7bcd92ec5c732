// A back-up of one drive onto its set's cartridge, as the steps of one
// run share it: backup.cpp holds its flow, the files backup_*.cpp a step
// each. Used by the backup command alone.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tape/cmd/commands.h"
#include "tape/cmd/drive_target.h"
#include "tape/cmd/report.h"
#include "tape/cmd/screen.h"
#include "tape/cmd/tar_run.h"
#include "tape/format/base_record.h"
#include "tape/format/index.h"
#include "tape/format/label.h"
#include "tape/format/tar_output.h"
#include "tape/io/archive_reader.h"
#include "tape/io/archive_sink.h"
#include "tape/io/estimate.h"
#include "tape/io/index_file.h"
#include "tape/io/remote_link.h"
#include "tape/io/tape_parts.h"
#include "tape/io/tape_pipe.h"
#include "tape/io/tar_args.h"
#include "tape/medium/lock.h"
#include "tape/medium/medium.h"

namespace zobtape {

// Row 5 after a failure: what tar wrote is not on the cartridge. zob reads
// no digits in it, so it counts no bytes.
inline constexpr const char* kNoneKept = "none kept ";
inline constexpr const char* kNothingKept =
    "Nothing of this drive was kept; what the cartridge held before is unchanged.";

class BackupRun {
 public:
  BackupRun(Screen& s, const BackupRequest& rq) : s_(s), rq_(rq) {}
  int Run();

 private:
  using Clock = std::chrono::steady_clock;

  void ParseOperands();
  std::optional<int> LoadCartridge();
  std::optional<int> LoadSetsFirst();
  std::optional<int> CheckLabel();
  std::optional<int> RefusedLabel();
  void Draw(bool final);
  uint64_t WrittenSoFar() const;
  std::optional<int> Start();
  TarOutcome WriteArchive(const std::string& archive);
  void ShowBackingUp();
  bool OpenArchiveWriter(const std::string& archive);
  TarCallbacks FollowTar(const CancelKeys& keys);
  std::vector<std::string> LocalTarCreate(const CreateArgs& ca, ChildIo& io);
  void FinishWriting(const TarOutcome& tar, const CancelKeys& keys);
  void FinishTapeParts(const TarOutcome& tar, const CancelKeys& keys);
  void GatherTarErrors(const TarOutcome& tar);
  void GiveUp();
  int Dropped(const std::string& reason, const std::vector<std::string>& notes,
              const std::string& forZob = {});
  std::optional<int> Judge(const TarOutcome& tar);
  int TarFailed(const TarOutcome& tar);
  int NothingToBackUp();
  std::string WithCause(const std::string& tarLine) const;
  std::optional<int> FinishCompressed();
  bool Compressed() const;
  uint64_t TarBytesSoFar() const;
  Index IndexHead() const;
  ArchivePart PartOn(size_t i) const;
  Index MakeIndex();
  std::optional<int> Commit(const Index& index);
  int Report();
  std::optional<int> PrepareSnapshot();
  std::optional<int> BuildOnLastFull();
  int NoLastFull(bool snapshotThere);
  std::optional<int> Connect();
  std::vector<std::string> FarTarCreate(CreateArgs ca, ChildIo& io, const std::string& archive);
  std::optional<int> BringSnapshotBack(const TarOutcome& tar);
  std::string Place() const { return t_.remote ? t_.dir : Canonical(t_.dir); }
  bool WorthKeeping() const;
  void KeepSnapshot(const BaseRecord& base);
  int FirstFreePlace();
  void GoOnNextCartridge(const CancelKeys& keys);
  void GoOnNextTape(const CancelKeys& keys);
  void EndTapePart();
  void StopAtFullTape(const std::string& why);
  std::string TapeNeeded(int place) const;
  void ShowCartridgesUsed();
  std::unique_ptr<Medium> LoadNextTape(const CancelKeys& keys, int place, Label& label, std::string& name,
                                       std::string& why);
  std::unique_ptr<Medium> LoadNextTapeByChanger(int place, Label& label, std::string& name, std::string& why);
  std::unique_ptr<Medium> LabelNextTape(int place, Label& label, std::string& why);
  Index TapePartRecord(bool first);
  std::string BackToFirstTape(const CancelKeys& keys);
  bool IsFirstTape(const std::optional<Label>& label) const;
  std::string AskForFirstTape(const CancelKeys& keys, const std::string& wanted);
  std::string CartridgeNameOf(size_t part) const;
  bool SpansTapes() const { return drive_.kind == DriveSpec::Device && !drive_.remote; }
  std::unique_ptr<Medium> LoadNext(const CancelKeys& keys, int place, Label& label, std::string& why);
  std::unique_ptr<Medium> TakeNext(int place, Label& label, std::string& why);
  void CommitContinuations(const Index& index);
  void DropContinuations();
  std::string CartridgesUsed() const;
  bool MetEndOfTape() const;
  std::string EndOfTapeNote() const;
  std::string PlaceInSet() const;
  void ForgetReplacedBases();
  void ForgetBasesOnCartridge();
  int Fail(const std::string& reason, const std::vector<std::string>& notes, const std::string& forZob = {}) {
    return Terminated(s_, "Backup", reason, notes, Ending::Failed, forZob);
  }

  Screen& s_;
  const BackupRequest& rq_;
  std::string kind_;
  Target t_;
  int set_ = 0;
  DriveSpec drive_;
  std::unique_ptr<Medium> medium_;
  std::optional<Label> label_;
  bool blank_ = false;
  std::string changedTo_;
  Written w_;
  std::unique_ptr<Estimate> estimate_;
  Clock::time_point start_;
  uint64_t written_ = 0;
  std::string snapshot_, work_;
  std::string archivePath_;  // the file tar writes, when it writes into one
  long long newerThan_ = -1;
  std::optional<BaseRecord> base_;
  std::unique_ptr<DriveLock> lock_;
  std::unique_ptr<GrowingFileDigest> digest_;
  std::unique_ptr<CompressedSink> sink_;
  WrittenArchive archive_;
  std::unique_ptr<IndexWriter> index_;
  Compression newLabel_ = Compression::None;  // of a blank cartridge labelled now
  // A back-up that goes on on later cartridges of the set: its id, which
  // names their files, the place in the set the next one takes, and those
  // it went on on, in order.
  std::string backupId_ = RandomId();
  int nextPlace_ = 2;
  struct Continuation {
    std::unique_ptr<Medium> medium;
    Label label;
    std::string path;
    std::string name;  // a tape's, which the medium cannot tell: "tape-2-slot-3"
  };
  std::vector<Continuation> next_;
  std::vector<SinkPart> parts_;
  bool fromStart_ = false;  // the cartridge is written from the start: what it held goes
  // A drive on another machine: the connection, with a folder there that
  // holds tar's snapshot while it runs.
  std::unique_ptr<RemoteLink> link_;
  // Onto a tape device: what comes over ssh, written in tar's records.
  std::unique_ptr<TapePipe> toTape_;
  std::string tapeError_;
  // Onto a local tape device: tar's records, each part on a cartridge of
  // its own; tapeFull_ once a cartridge was full and no next one loaded.
  std::unique_ptr<TapePartWriter> tapeParts_;
  bool tapeFull_ = false;
  std::string firstTapeName_;
};

}  // namespace zobtape
