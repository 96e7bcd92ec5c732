// Cartridges kept as folders of a drive directory.
//
// A back-up commits in this order, so that a failure or a kill at any point
// leaves every archive that was committed before listable, verifiable and
// restorable: tar writes incoming.tar; it is flushed to disk; its index is
// written (flushed) as incoming.idx; the catalogue is replaced by one that
// lists the new archive under the file name "incoming" (the commit); the
// files are renamed to their number and the catalogue says so; only then
// are the archives an overwrite replaces removed. Tidy redoes the steps
// after the commit when a kill interrupted them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "base/unique_fd.h"
#include "tape/io/background_drop.h"
#include "tape/io/checked_folder.h"
#include "tape/format/error.h"
#include "tape/io/index_file.h"
#include "tape/medium/media.h"
#include "tape/format/label.h"
#include "tape/format/index.h"

namespace fs = std::filesystem;

namespace zobtape {
namespace {

constexpr const char* kIncoming = "incoming";

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The number of an archive file "0042.tar" or "0042.idx"; 0 for any other
// name.
int ArchiveNumberOf(const std::string& file) {
  if (file.size() != 8 || (!file.ends_with(".tar") && !file.ends_with(".idx"))) return 0;
  int n = 0;
  for (size_t i = 0; i < 4; ++i) {
    if (file[i] < '0' || file[i] > '9') return 0;
    n = n * 10 + (file[i] - '0');
  }
  return n;
}

class DirectoryMedium : public Medium {
 public:
  explicit DirectoryMedium(const DriveSpec& d) : drive_(d) {}

  std::optional<std::string> WhyNotReady(Access access) override {
    struct stat st {};
    if (IsAbsentDevice(drive_))
      return "there is no tape device " + drive_.path +
             ": no tape drive is attached, or its driver is not loaded; to back up to cartridge "
             "folders instead, set TAPE to a directory of cartridges";
    if (::stat(drive_.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return "the drive directory " + drive_.path + " does not exist";
    std::string slotProblem;
    name_ = InsertedCartridge(drive_.path, &slotProblem);
    if (!slotProblem.empty()) return slotProblem;
    if (name_.empty()) return "no cartridge in the drive " + drive_.path;
    dir_ = drive_.path + "/cartridges/" + name_;
    if (::stat(dir_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return "cartridge " + name_ + " is not in " + drive_.path + "/cartridges";
    if (::access(dir_.c_str(), R_OK | X_OK) != 0) return "cartridge " + name_ + " cannot be read";
    try {
      CheckedFolder folder = CheckedFolder::Open(dir_, false);
      // What older versions left readable to all is made the owner's.
      if (access == Access::Write) {
        CheckedFolder::Open(drive_.path + "/cartridges", false).MakePrivate();
        folder.MakePrivate();
      }
    } catch (const TapeError& e) {
      return "cartridge " + name_ + " cannot be used: " + e.what();
    }
    if (access == Access::Write && ::access(dir_.c_str(), W_OK) != 0)
      return "cartridge " + name_ + " is write-protected: it cannot be written";
    return std::nullopt;
  }

  std::string CartridgeName() override { return name_; }

  std::optional<Label> ReadLabel() override {
    auto text = ReadFile(dir_ + "/label", kMaxLabel);
    if (!text) return std::nullopt;
    return ParseLabel(*text);
  }

  bool LabelDamaged() override {
    const std::string path = dir_ + "/label";
    if (Exists(path)) {
      auto text = ReadFile(path);
      return !text || !ParseLabel(*text);
    }
    if (Exists(CataloguePath())) return true;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(dir_, ec))
      if (ArchiveNumberOf(f.path().filename().string()) > 0) return true;
    return false;
  }

  void WriteLabel(const Label& label) override { WriteFile(dir_ + "/label", FormatLabel(label)); }
  static constexpr size_t kMaxLabel = 64 << 10;

  Contents ReadContents() override {
    Contents c;
    auto text = ReadFile(CataloguePath());
    std::optional<Catalogue> catalogue = text ? ParseCatalogue(*text) : std::nullopt;
    if (text && !catalogue) c.catalogueDamaged = true;
    if (!catalogue) {
      c.entries = ScanFiles();
      return c;
    }
    for (const CatalogueEntry& r : catalogue->entries) {
      Entry e;
      e.number = r.number;
      e.record = r;
      e.archiveMissing = !Exists(PathOf(e, ".tar"));
      OpenIndex(e, PathOf(e, ".idx"), r.indexDigest);
      c.entries.push_back(std::move(e));
    }
    return c;
  }

  void Tidy() override {
    auto text = ReadFile(CataloguePath());
    if (!text) {
      DropUnlisted({});
      drop_.Release();
      return;
    }
    auto catalogue = ParseCatalogue(*text);
    if (!catalogue) return;  // a damaged catalogue: nothing is dropped on a guess
    bool renamed = false;
    for (CatalogueEntry& r : catalogue->entries) {
      if (r.file != kIncoming) continue;
      const std::string base = dir_ + "/" + ArchiveFileName(r.number);
      for (const char* ext : {".tar", ".idx"}) {
        std::string from = dir_ + "/" + kIncoming + ext;
        if (!Exists(from)) continue;
        drop_.Hold(base + ext);  // the archive an overwrite replaces
        if (::rename(from.c_str(), (base + ext).c_str()) != 0)
          throw TapeError(zob::ErrnoMessage("cannot rename " + from));
      }
      r.file = ArchiveFileName(r.number);
      renamed = true;
    }
    if (renamed) {
      SyncToDisk(dir_);
      CrashPoint("renamed");
      WriteFile(CataloguePath(), FormatCatalogue(*catalogue));
    }
    DropUnlisted(*catalogue);
    drop_.Release();
  }

  std::optional<std::string> Leftover() override {
    std::string p = dir_ + "/" + kIncoming + ".tar";
    if (!Exists(p)) return std::nullopt;
    auto text = ReadFile(CataloguePath());
    auto catalogue = text ? ParseCatalogue(*text) : std::nullopt;
    if (catalogue)
      for (const auto& r : catalogue->entries)
        if (r.file == kIncoming) return std::nullopt;
    return p;
  }

  std::optional<uint64_t> WriteLimit() override { return limit_; }

  std::string PrepareContinuation(const std::string& backup, int part) override {
    Tidy();
    incoming_ = dir_ + "/" + ContinuationFile(backup, part) + ".tar";
    ::unlink(incoming_.c_str());
    (void)CreateFileAt(incoming_, O_WRONLY);  // closed at once
    return incoming_;
  }

  void CommitContinuation(const CatalogueEntry& part, const Label& label) override {
    Catalogue next;
    next.entries.push_back(part);
    next.entries.back().number = 1;
    WriteFile(CataloguePath(), FormatCatalogue(next));
    WriteLabel(label);
    // What it held before belonged to back-ups the committed one replaces.
    std::error_code ec;
    std::vector<std::string> drop;
    for (const auto& f : fs::directory_iterator(dir_, ec)) {
      const std::string name = f.path().filename().string();
      const bool older =
          ArchiveNumberOf(name) > 0 || (name.starts_with("part-") && name != part.file + ".tar");
      if (older) drop.push_back(f.path().string());
    }
    for (const auto& p : drop) {
      drop_.Hold(p);
      ::unlink(p.c_str());
    }
    SyncToDisk(dir_);
    drop_.Release();
  }

  std::string PrepareWrite(bool fromStart) override {
    Tidy();
    fromStart_ = fromStart;
    limit_.reset();
    if (auto label = ReadLabel(); label && label->capacity) {
      uint64_t kept = 0;
      if (!fromStart)
        for (const Entry& e : ReadContents().entries)
          for (const char* ext : {".tar", ".idx"}) {
            struct stat st {};
            if (::lstat(PathOf(e, ext).c_str(), &st) == 0) kept += static_cast<uint64_t>(st.st_size);
          }
      limit_ = *label->capacity > kept ? *label->capacity - kept : 0;
    }
    incoming_ = dir_ + "/" + kIncoming + ".tar";
    AbandonWrite();
    // Made here so that its bytes can be followed from the first one on,
    // and private before tar writes a byte into it.
    (void)CreateFileAt(incoming_, O_WRONLY);  // closed at once
    return incoming_;
  }

  long long WrittenSoFar() override {
    struct stat st {};
    if (::stat(incoming_.c_str(), &st) != 0) return 0;
    return static_cast<long long>(st.st_size);
  }

  std::string IndexPathForWrite() override { return dir_ + "/" + kIncoming + ".idx"; }

  int CommitWrite(const Index& index, IndexWriter& members, const WrittenArchive& archive,
                  const std::function<void()>& beforeCommit) override {
    SyncToDisk(incoming_);
    CrashPoint("archive-written");
    const std::string indexDigest = members.Finish(index);
    CrashPoint("index-written");
    Catalogue next;
    if (!fromStart_) next = CurrentCatalogue();
    CatalogueEntry r;
    r.number = static_cast<int>(next.entries.size()) + 1;
    if (r.number > 9999) throw TapeError("cartridge " + name_ + " is full (9999 archives)");
    r.file = kIncoming;
    r.drive = index.drive;
    r.modified = index.modified;
    r.set = index.set;
    r.date = index.date;
    r.digest = archive.digest;
    r.compression = archive.compression;
    r.tarBytes = archive.tarBytes;
    r.indexDigest = indexDigest;
    const int number = r.number;
    next.entries.push_back(std::move(r));
    if (beforeCommit) beforeCommit();
    WriteFile(CataloguePath(), FormatCatalogue(next));
    CrashPoint("committed");
    Tidy();
    return number;
  }

  void AbandonWrite() override {
    for (const char* ext : {".tar", ".idx"}) ::unlink((dir_ + "/" + kIncoming + ext).c_str());
  }

  bool HoldsFiles() const override { return true; }

  std::string PrepareRead(const Entry& entry) override {
    std::string p = PathOf(entry, ".tar");
    if (::access(p.c_str(), R_OK) != 0)
      throw TapeError("archive " + std::to_string(entry.number) + " is missing from cartridge " + name_);
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      throw TapeError("archive " + std::to_string(entry.number) + " of cartridge " + name_ +
                      " is not a file: it is not read");
    return p;
  }

 private:
  std::string CataloguePath() const { return dir_ + "/catalogue"; }

  // The archive's file: its number, or "incoming" between the commit and
  // the rename.
  std::string PathOf(const Entry& e, const char* ext) const {
    if (e.record && e.record->part > 1) return dir_ + "/" + e.record->file + ext;
    if (e.record && e.record->file == kIncoming) {
      std::string p = dir_ + "/" + kIncoming + ext;
      if (Exists(p)) return p;
    }
    return dir_ + "/" + ArchiveFileName(e.number) + ext;
  }

  // What an append builds on: the catalogue, or for a cartridge written
  // before catalogues were kept, its archive files.
  Catalogue CurrentCatalogue() {
    auto text = ReadFile(CataloguePath());
    if (text) {
      auto catalogue = ParseCatalogue(*text);
      if (!catalogue)
        throw TapeError("the catalogue of cartridge " + name_ +
                        " is damaged: nothing is appended to it (back up without /A to start it afresh)");
      return *catalogue;
    }
    Catalogue c;
    for (const Entry& e : ScanFiles()) {
      CatalogueEntry r;
      r.number = static_cast<int>(c.entries.size()) + 1;
      if (r.number != e.number)
        throw TapeError("cartridge " + name_ + " has a gap before archive " + std::to_string(e.number));
      r.file = ArchiveFileName(e.number);
      if (e.index) {
        r.drive = e.index->drive;
        r.modified = e.index->modified;
        r.set = e.index->set;
        r.date = e.index->date;
      }
      c.entries.push_back(std::move(r));
    }
    return c;
  }

  // Only the header of an index is read here: its members, which may be
  // millions, are read a member at a time by whoever needs them
  // (ForEachMember), so a damaged member line shows there. With a recorded
  // digest, any change to the file shows here already.
  static void OpenIndex(Entry& e, const std::string& idx, const std::string& recordedDigest) {
    if (!Exists(idx)) {
      e.indexMissing = true;
      return;
    }
    e.indexAltered = !recordedDigest.empty() && IndexFileDigest(idx) != recordedDigest;
    if (!e.indexAltered) e.index = ReadIndexHeader(idx);
    if (e.index) e.indexFile = idx;
  }

  // Archives found by their files, for a cartridge without a catalogue.
  std::vector<Entry> ScanFiles() {
    std::vector<Entry> out;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(dir_, ec)) {
      std::string name = f.path().filename().string();
      int n = ArchiveNumberOf(name);
      if (n == 0 || !name.ends_with(".tar")) continue;
      Entry e;
      e.number = n;
      OpenIndex(e, dir_ + "/" + ArchiveFileName(n) + ".idx", {});
      out.push_back(std::move(e));
    }
    if (ec) throw TapeError("cannot read cartridge " + name_ + ": " + ec.message());
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.number < b.number; });
    return out;
  }

  // Removes archive files the catalogue does not list: those an overwrite
  // replaced, and the leftovers of a back-up that never committed.
  void DropUnlisted(const Catalogue& catalogue) {
    std::error_code ec;
    std::vector<std::string> drop;
    bool incomingListed = false;
    for (const auto& r : catalogue.entries) incomingListed = incomingListed || r.file == kIncoming;
    for (const auto& f : fs::directory_iterator(dir_, ec)) {
      std::string name = f.path().filename().string();
      int n = ArchiveNumberOf(name);
      bool listed = n > 0 && n <= static_cast<int>(catalogue.entries.size());
      bool incoming = name == std::string(kIncoming) + ".tar" || name == std::string(kIncoming) + ".idx";
      // What a back-up killed while it listed the members left of them.
      bool spool =
          name == std::string(kIncoming) + ".idx.members" || name == std::string(kIncoming) + ".idx.tmp";
      if ((n > 0 && !listed) || (incoming && !incomingListed) || spool) drop.push_back(f.path().string());
    }
    if (ec) throw TapeError("cannot read cartridge " + name_ + ": " + ec.message());
    // A catalogue-less cartridge keeps its archives: only leftovers go.
    if (catalogue.entries.empty() && !Exists(CataloguePath()))
      std::erase_if(
          drop, [](const std::string& p) { return ArchiveNumberOf(fs::path(p).filename().string()) > 0; });
    for (const auto& p : drop) {
      drop_.Hold(p);
      if (::unlink(p.c_str()) != 0 && errno != ENOENT)
        throw TapeError(zob::ErrnoMessage("cannot remove " + p));
    }
    if (!drop.empty()) SyncToDisk(dir_);
  }

  DriveSpec drive_;
  std::string name_, dir_, incoming_;
  bool fromStart_ = false;
  std::optional<uint64_t> limit_;
  BackgroundDrop drop_;  // what Tidy removes, its blocks freed after zob-tape ends
};

}  // namespace

std::unique_ptr<Medium> OpenDirectoryMedium(const DriveSpec& drive) {
  return std::make_unique<DirectoryMedium>(drive);
}

}  // namespace zobtape
