// A real tape drive: the label, then for every back-up its archive and its
// index, each a tape file, positioned with mt.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tape/io/checked_folder.h"
#include "tape/format/error.h"
#include "tape/io/index_file.h"
#include "tape/medium/media.h"
#include "tape/io/process.h"
#include "tape/format/mt_status.h"
#include "tape/format/label.h"
#include "tape/format/index.h"
#include "tape/io/member_reader.h"
#include "tape/io/tar_args.h"

namespace fs = std::filesystem;

namespace zobtape {
namespace {

constexpr const char* kLabelMember = "ZOBTAPE.LBL";
constexpr const char* kIndexMember = "ZOBTAPE.IDX";

std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

class DeviceMedium : public Medium {
 public:
  explicit DeviceMedium(const DriveSpec& d) : drive_(d) {}

  std::optional<std::string> WhyNotReady(Access access) override {
    Result r = RunMt("status");
    if (r.err.find("No medium") != std::string::npos) return "no cartridge in " + drive_.path;
    if (r.status != 0) return "the tape drive " + drive_.path + " does not answer: " + FirstLine(r.err);
    TapeStatus st = ParseMtStatus(r.out);
    if (st.softErrors >= 0) softErrors_ = st.softErrors;
    if (st.NoMedium()) return "no cartridge in " + drive_.path;
    if (access == Access::Write && st.writeProtected)
      return "the cartridge in " + drive_.path + " is write-protected: it cannot be written";
    return std::nullopt;
  }

  std::string CartridgeName() override { return drive_.path; }

  std::optional<Label> ReadLabel() override {
    labelRead_ = LabelRead{};
    if (RunMt("rewind").status != 0) return std::nullopt;
    // The label is read in variable records, whatever block size the drive
    // was left with; the cartridge's own is set for what follows.
    SetBlockSize(0);
    // No label is larger: a cartridge made to say more is not listened to.
    ChildIo io;
    io.maxOutput = 64 << 10;
    Result r = Run(TarExtractToStdout(drive_.path, kLabelMember), io);
    labelRead_->found = r.status == 0;
    if (!labelRead_->found) return std::nullopt;
    labelRead_->label = ParseLabel(r.out);
    if (labelRead_->label && labelRead_->label->blockSize.value_or(0) != 0)
      SetBlockSize(*labelRead_->label->blockSize);
    return labelRead_->label;
  }

  std::optional<long> SoftErrors() const override { return softErrors_; }

  // A tape without a label that can be read is damaged when the index of
  // an archive follows where the label would be.
  bool LabelDamaged() override {
    if (!labelRead_) (void)ReadLabel();
    if (labelRead_->found) return !labelRead_->label;
    if (RunMt("asf", 2).status != 0) return false;
    return RunTar(TarExtractToStdout(drive_.path, kIndexMember)).status == 0;
  }

  void WriteLabel(const Label& label) override {
    labelRead_.reset();
    if (Result r = RunMt("rewind"); r.status != 0) throw TapeError("cannot rewind: " + FirstLine(r.err));
    // A cartridge is written in variable records, its label saying so.
    Label written = label;
    written.blockSize = 0;
    SetBlockSize(0);
    WriteSmallArchive(kLabelMember, FormatLabel(written));
  }

  // A tape gives no sign of the end of its data but a file that cannot be
  // positioned at or read: the list ends at the first index that is not
  // there, unless the next one is (an index torn by a back-up killed while
  // it wrote it, and a later back-up after it: an archive without a
  // readable list).
  Contents ReadContents() override {
    if (!labelRead_) (void)ReadLabel();
    const std::string id = labelRead_->label ? labelRead_->label->id : std::string();
    Contents c;
    std::optional<std::string> next;
    for (int k = 1; k < 10000; ++k) {
      std::optional<std::string> text;
      if (next)
        text.swap(next);
      else
        text = IndexText(k);
      Entry e;
      e.number = k;
      if (!text) {
        next = IndexText(k + 1);
        if (!next) break;
        c.entries.push_back(std::move(e));
        continue;
      }
      e.index = ParseIndex(*text);
      if (e.index && !id.empty()) MarkLaterPart(e, id);
      c.entries.push_back(std::move(e));
    }
    return c;
  }

  void Tidy() override {}
  std::optional<std::string> Leftover() override { return std::nullopt; }

  std::string PrepareWrite(bool fromStart) override {
    Result r = fromStart ? RunMt("asf", 1) : RunMt("eod");
    if (r.status != 0) throw TapeError("cannot position the tape: " + FirstLine(r.err));
    writeFile_ = fromStart ? 1 : OverwriteUnfinishedArchive();
    endedPart_ = false;
    return drive_.path;
  }

  // A later cartridge holds its part from the start, after its label.
  std::string PrepareContinuation(const std::string&, int) override {
    if (Result r = RunMt("asf", 1); r.status != 0)
      throw TapeError("cannot position the tape: " + FirstLine(r.err));
    return drive_.path;
  }

  // After the part, at the end of its medium, the record of it (on the
  // first cartridge: an index that says the back-up was not finished,
  // until the commit writes the whole one over it).
  void EndPart(const Index& record) override {
    endedRecord_ = FormatIndex(record);
    WriteNearTheEnd(kIndexMember, endedRecord_);
    endedPart_ = true;
  }

  long long WrittenSoFar() override { return -1; }

  std::string IndexPathForWrite() override {
    indexDir_ = MakeOutFolder();
    return indexDir_ + "/" + kIndexMember;
  }

  // The index goes onto the tape as a member of its own, and is read back
  // whole (ParseIndex).
  ListLayout LayoutOfLists() const override { return ListLayout::Lines; }

  int CommitWrite(const Index& index, IndexWriter& members, const WrittenArchive&,
                  const std::function<void()>& beforeCommit) override {
    members.Finish(index);
    if (beforeCommit) beforeCommit();
    if (endedPart_) {
      // The back-up went on on other cartridges: its index takes the place
      // of the one that says it is unfinished, at the end of this one's
      // medium.
      std::string err;
      try {
        if (writeFile_ < 1)
          throw TapeError(
              "the drive did not tell where on the tape the back-up began: its list of members "
              "cannot be written after it");
        if (Result at = RunMt("asf", writeFile_ + 1); at.status != 0)
          throw TapeError("cannot position the tape: " + FirstLine(at.err));
        WriteNearTheEnd(kIndexMember, std::nullopt);
      } catch (const TapeError& e) {
        err = e.what();
        PutBackEndedRecord();
      }
      DropIndexDir();
      if (!err.empty()) throw TapeError(err);
      return 0;
    }
    Result r = Run(TarCreateFrom(drive_.path, indexDir_, kIndexMember));
    DropIndexDir();
    if (r.status != 0) throw TapeError("cannot write on the tape: " + FirstLine(r.err));
    return 0;
  }

  void AbandonWrite() override {
    DropIndexDir();
    // Its first part ended with an index that says it is unfinished.
    if (endedPart_) return;
    // The archive stays on tape; an index that says so keeps the files in
    // pairs.
    Index x;
    x.complete = false;
    try {
      WriteSmallArchive(kIndexMember, FormatIndex(x));
    } catch (const TapeError&) {
      // The tape holds an archive without its index: the list of its
      // contents ends before it, as for any unreadable index.
    }
  }

  bool HoldsFiles() const override { return false; }

  std::string PrepareRead(const Entry& entry) override {
    Result r = RunMt("asf", 2 * entry.number - 1);
    if (r.status != 0) throw TapeError("cannot position the tape: " + FirstLine(r.err));
    return drive_.path;
  }

 private:
  static Result Run(const std::vector<std::string>& argv, const ChildIo& io = {}) {
    try {
      return RunToEnd(argv, io);
    } catch (const std::exception& e) {
      Result r;
      r.status = 127;
      r.err = e.what();
      return r;
    }
  }
  Result RunMt(const std::string& op, int count = -1) { return Run(Mt(drive_.path, op, count)); }
  Result RunTar(const std::vector<std::string>& argv) { return Run(argv); }
  // The index after archive k, read whole; nothing when it cannot be.
  std::optional<std::string> IndexText(int k) {
    if (RunMt("asf", 2 * k).status != 0) return std::nullopt;
    Result r = RunTar(TarExtractToStdout(drive_.path, kIndexMember));
    if (r.status != 0) return std::nullopt;
    return std::move(r.out);
  }
  // MTSETBLK. A drive that cannot take the size keeps its own, and what is
  // read or written with it says what went wrong.
  void SetBlockSize(uint32_t bytes) { RunMt("setblk", static_cast<int>(bytes)); }

  // After the label the tape holds files in pairs, an archive and its
  // index. A back-up killed while it wrote (or a tape that ended before its
  // index) leaves an archive without one at the end: the next archive
  // starts where that one does, so that the pairs stay in step. The tape is
  // at the end of its data.
  // Returns the tape file the archive is written as (0 when the drive does
  // not tell: an archive that spans cartridges then cannot commit).
  int OverwriteUnfinishedArchive() {
    Result r = RunMt("status");
    if (r.status != 0) return 0;
    TapeStatus st = ParseMtStatus(r.out);
    if (st.fileNumber < 1 || st.blockNumber < 0) return 0;  // the drive does not tell
    const int files = st.fileNumber - 1 + (st.blockNumber > 0 ? 1 : 0);
    if (files % 2 == 0) return files + 1;
    if (Result at = RunMt("asf", files); at.status != 0)
      throw TapeError("cannot position the tape: " + FirstLine(at.err));
    return files;
  }

  // A later part's index names the parts up to its own, the last: the
  // entry is that part, which is read from the set's first cartridge on.
  static void MarkLaterPart(Entry& e, const std::string& id) {
    const std::vector<ArchivePart>& parts = e.index->parts;
    if (parts.size() < 2 || parts.back().cartridgeId != id || parts.front().cartridgeId == id) return;
    CatalogueEntry r;
    r.number = e.number;
    r.part = parts.back().number;
    r.backup = e.index->backup;
    r.drive = e.index->drive;
    r.modified = e.index->modified;
    r.set = e.index->set;
    r.date = e.index->date;
    r.tarStart = parts.back().tarStart;
    e.record = r;
    e.index.reset();
  }

  // A small archive written at the end of the medium, past its early
  // warning, where the drive refuses every other write (leaving room for
  // a trailer): a refused record is written again, once. text, or the
  // index being written when there is none.
  void WriteNearTheEnd(const std::string& member, const std::optional<std::string>& text) {
    std::string dir = text ? MakeOutFolder() : indexDir_;
    std::string err;
    Result r;
    try {
      if (text) WriteFile(dir + "/" + member, *text);
      r = Run(TarCreateFrom("-", dir, member));
      if (r.status != 0) err = "cannot write on the tape: " + FirstLine(r.err);
    } catch (const TapeError& e) {
      err = e.what();
    }
    std::error_code ec;
    if (text) fs::remove_all(dir, ec);
    if (!err.empty()) throw TapeError(err);
    zob::UniqueFd tape(::open(drive_.path.c_str(), O_WRONLY | O_CLOEXEC));
    if (!tape) throw TapeError(zob::ErrnoMessage("cannot write on the tape " + drive_.path));
    const size_t record = TapeRecordBytes();
    for (size_t at = 0; at < r.out.size(); at += record) {
      const size_t n = std::min(record, r.out.size() - at);
      bool written = false;
      for (int tries = 0; tries < 2 && !written; ++tries) {
        ssize_t w;
        do w = ::write(tape.Get(), r.out.data() + at, n);
        while (w < 0 && errno == EINTR);
        if (w < 0 && errno == ENOSPC) continue;
        if (w < 0 || static_cast<size_t>(w) != n)
          throw TapeError(w < 0 ? zob::ErrnoMessage("cannot write on the tape")
                                : "cannot write on the tape: a record written short");
        written = true;
      }
      if (!text) CrashPoint("list-on-first-cartridge");
      if (!written)
        throw TapeError("the tape has no room left for the list of the back-up's members (" +
                        std::to_string(r.out.size()) + " bytes) at the end of cartridge " + drive_.path);
    }
    if (!tape.Close()) throw TapeError(zob::ErrnoMessage("cannot write on the tape"));
  }

  // An index that did not fit where the one that says the back-up is
  // unfinished was is torn, and would end the list of the tape's back-ups
  // there: that one goes back, which fitted before (best effort).
  void PutBackEndedRecord() {
    try {
      if (Result at = RunMt("asf", writeFile_ + 1); at.status == 0)
        WriteNearTheEnd(kIndexMember, endedRecord_);
    } catch (const TapeError&) {
      // The list of the tape's back-ups ends before this one.
    }
  }

  // A new folder of the state folder's for a file tar puts on the tape.
  std::string MakeOutFolder() {
    MakeStateFolder(drive_);
    return CheckedFolder::Open(drive_.stateDir, false).Sub("out-" + RandomId(), true).Path();
  }

  void DropIndexDir() {
    std::error_code ec;
    if (!indexDir_.empty()) fs::remove_all(indexDir_, ec);
    indexDir_.clear();
  }

  void WriteSmallArchive(const std::string& member, const std::string& text) {
    std::string dir = MakeOutFolder();
    std::string err;
    try {
      WriteFile(dir + "/" + member, text);
      Result r = Run(TarCreateFrom(drive_.path, dir, member));
      if (r.status != 0) err = "cannot write on the tape: " + FirstLine(r.err);
    } catch (const TapeError& e) {
      err = e.what();
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!err.empty()) throw TapeError(err);
  }

  DriveSpec drive_;
  // What the last reading of the label found.
  struct LabelRead {
    bool found = false;  // tar read a label file
    std::optional<Label> label;
  };
  std::optional<LabelRead> labelRead_;
  std::string indexDir_;            // where the index of the archive being written is made
  std::optional<long> softErrors_;  // from the last mt status
  int writeFile_ = 1;               // the tape file of the archive being written
  bool endedPart_ = false;          // its first part ended: it goes on on other cartridges
  std::string endedRecord_;         // the index written after that part
};

}  // namespace

std::unique_ptr<Medium> OpenDeviceMedium(const DriveSpec& drive) {
  return std::make_unique<DeviceMedium>(drive);
}

}  // namespace zobtape
