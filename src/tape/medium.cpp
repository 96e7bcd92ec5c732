/*
 * Finds the drive that TAPE names and works on its cartridge through one of two Medium classes:
 * one keeps archives as numbered files in a folder, the other moves a tape with mt and reads and
 * writes it with tar. A write goes from NotReady to PrepareWrite, then tar fills the path
 * returned, then CommitWrite or AbandonWrite closes it. The folder class carries its state in
 * fields and incoming.tar, the tape class in the position of the tape itself. Apart from them, a
 * small run file in the state folder counts the archives written since StartRun.
 */
#include "tape/medium.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>

#include "base/atomic_file.h"
#include "tape/process.h"

namespace fs = std::filesystem;

namespace zobtape {

std::string WriteFile(const std::string& path, const std::string& data) {
  return zob::WriteFileAtomic(path, data);
}

std::optional<std::string> ReadFile(const std::string& path) { return zob::ReadWholeFile(path); }

std::string NowText() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

std::string RandomId() {
  std::random_device rd;
  // Two draws fill the upper and lower halves of the seed; the clock still varies it between
  // seconds where random_device repeats its sequence.
  std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd() ^
                      static_cast<uint64_t>(std::time(nullptr)));
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(gen()));
  return buf;
}

std::string DefaultDriveDir() {
  const char* home = std::getenv("HOME");
  std::string base = home && *home ? home : "/tmp";
  return base + "/.local/share/zob-tape/drive";
}

std::optional<DriveSpec> ResolveDrive(std::string& error) {
  const char* tape = std::getenv("TAPE");
  DriveSpec d;
  d.path = tape && *tape ? tape : DefaultDriveDir();
  struct stat st {};
  if (::stat(d.path.c_str(), &st) == 0) {
    if (S_ISCHR(st.st_mode)) {
      d.kind = DriveSpec::Device;
    } else if (S_ISDIR(st.st_mode)) {
      d.kind = DriveSpec::Directory;
    } else {
      error = "TAPE=" + d.path + " is neither a tape device nor a drive directory";
      return std::nullopt;
    }
  } else {
    d.kind = DriveSpec::Directory;  // a missing drive directory: no tape
  }
  // ZOB_TAPE_STATE wins for both kinds of drive. Without it a directory drive keeps its state
  // inside itself, while a device has no folder to hold any, so its state goes under HOME, or /tmp
  // when HOME is unset or empty.
  const char* state = std::getenv("ZOB_TAPE_STATE");
  if (state && *state) {
    d.stateDir = state;
  } else if (d.kind == DriveSpec::Directory) {
    d.stateDir = d.path + "/state";
  } else {
    const char* home = std::getenv("HOME");
    d.stateDir = std::string(home && *home ? home : "/tmp") + "/.local/share/zob-tape/state";
  }
  return d;
}

// The name becomes a folder under cartridges/, so a slash, "." and ".." are refused: they would
// lead out of it. Spaces are refused too, which lets InsertedCartridge trim them from the slot's
// text.
bool ValidCartridgeName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_' || c == '.' || c == '+' || c == '#';
  });
}

std::string InsertedCartridge(const std::string& driveDir) {
  auto slot = ReadFile(driveDir + "/slot");
  if (!slot) return {};
  std::string name = *slot;
  // A slot written by hand may end in "\r\n" or spaces: "SET-3 \r\n" gives "SET-3". Text that is
  // still no valid name counts as an empty drive.
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' '))
    name.pop_back();
  return ValidCartridgeName(name) ? name : std::string{};
}

std::string InsertCartridge(const std::string& driveDir, const std::string& name) {
  if (!ValidCartridgeName(name))
    return "a cartridge name is 1 to 64 letters, digits and - _ . + #: " + name;
  std::error_code ec;
  // The folder comes before the slot, so a failure here leaves the slot as it was. A cartridge
  // that exists already is kept with its contents.
  fs::create_directories(driveDir + "/cartridges/" + name, ec);
  if (ec) return "cannot create cartridge " + name + " in " + driveDir + ": " + ec.message();
  return WriteFile(driveDir + "/slot", name + "\n");
}

std::string EjectCartridge(const std::string& driveDir) {
  // No slot file means the drive is empty already, which is success.
  if (::unlink((driveDir + "/slot").c_str()) != 0 && errno != ENOENT)
    return "cannot empty the drive " + driveDir + ": " + std::strerror(errno);
  return {};
}

std::vector<std::string> CartridgeNames(const std::string& driveDir) {
  std::vector<std::string> out;
  std::error_code ec;
  // When cartridges/ cannot be opened, ec makes this an empty range, and the list comes back empty
  // without an error.
  for (const auto& e : fs::directory_iterator(driveDir + "/cartridges", ec)) {
    if (e.is_directory(ec) && ValidCartridgeName(e.path().filename().string()))
      out.push_back(e.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

namespace {

std::string ArchiveName(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", n);
  return buf;
}

class DirectoryMedium : public Medium {
 public:
  explicit DirectoryMedium(const DriveSpec& d) : drive_(d) {}

  std::string NotReady() override {
    struct stat st {};
    if (::stat(drive_.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return "the drive directory " + drive_.path + " does not exist";
    if (::access(drive_.path.c_str(), W_OK) != 0)
      return "the drive directory " + drive_.path + " cannot be written";
    // Sets name_ and dir_, from which the other methods build their paths: NotReady has to come
    // first, and again after the cartridge is changed.
    name_ = InsertedCartridge(drive_.path);
    if (name_.empty()) return "no cartridge in the drive " + drive_.path;
    dir_ = drive_.path + "/cartridges/" + name_;
    if (::stat(dir_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return "cartridge " + name_ + " is not in " + drive_.path + "/cartridges";
    if (::access(dir_.c_str(), W_OK) != 0) return "cartridge " + name_ + " is write-protected";
    return {};
  }

  std::string CartridgeName() override { return name_; }

  std::optional<Label> ReadLabel() override {
    auto text = ReadFile(dir_ + "/label");
    if (!text) return std::nullopt;
    return ParseLabel(*text);
  }

  std::string WriteLabel(const Label& label) override {
    return WriteFile(dir_ + "/label", FormatLabel(label));
  }

  std::vector<Entry> Catalogue(std::string& error) override {
    std::vector<Entry> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_, ec)) {
      std::string f = e.path().filename().string();
      // Takes exactly four digits and ".tar": "0012.tar" is archive 12, while "incoming.tar", an
      // unfinished write, is passed over. 0000 is refused below, as numbers start at 1.
      if (f.size() != 8 || !f.ends_with(".tar")) continue;
      int n = 0;
      bool digits = true;
      for (int i = 0; i < 4; ++i) {
        if (f[static_cast<size_t>(i)] < '0' || f[static_cast<size_t>(i)] > '9') digits = false;
        else n = n * 10 + (f[static_cast<size_t>(i)] - '0');
      }
      if (!digits || n == 0) continue;
      Entry entry;
      entry.number = n;
      if (auto text = ReadFile(dir_ + "/" + ArchiveName(n) + ".idx")) entry.index = ParseIndex(*text);
      out.push_back(std::move(entry));
    }
    if (ec) error = "cannot read cartridge " + name_ + ": " + ec.message();
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.number < b.number; });
    return out;
  }

  std::string PrepareWrite(bool fromStart, std::string& error) override {
    fromStart_ = fromStart;
    incoming_ = dir_ + "/incoming.tar";
    // Removes what an interrupted write may have left, so that WrittenSoFar reports 0 until tar
    // creates the file anew.
    if (::unlink(incoming_.c_str()) != 0 && errno != ENOENT) {
      error = "cannot write on cartridge " + name_ + ": " + std::strerror(errno);
      return {};
    }
    return incoming_;
  }

  long long WrittenSoFar() override {
    struct stat st {};
    if (::stat(incoming_.c_str(), &st) != 0) return 0;
    return static_cast<long long>(st.st_size);
  }

  std::string CommitWrite(const Index& index) override {
    std::string error;
    auto entries = Catalogue(error);
    if (!error.empty()) return error;
    int number = 1;
    if (fromStart_) {
      for (const Entry& e : entries) {
        ::unlink((dir_ + "/" + ArchiveName(e.number) + ".tar").c_str());
        ::unlink((dir_ + "/" + ArchiveName(e.number) + ".idx").c_str());
      }
    } else if (!entries.empty()) {
      // One past the highest number, not the count: after 1, 2 and 5 comes 6. This relies on
      // Catalogue sorting its entries.
      number = entries.back().number + 1;
    }
    // A fifth digit would make a name that Catalogue does not recognise.
    if (number > 9999) return "cartridge " + name_ + " is full (9999 archives)";
    std::string base = dir_ + "/" + ArchiveName(number);
    // The index goes first because Catalogue goes by the .tar names: the archive appears only with
    // its index in place, and an .idx left by a failed rename is not listed.
    if (auto err = WriteFile(base + ".idx", FormatIndex(index)); !err.empty()) return err;
    if (::rename(incoming_.c_str(), (base + ".tar").c_str()) != 0)
      return "cannot write on cartridge " + name_ + ": " + std::strerror(errno);
    written_ = number;
    return {};
  }

  void AbandonWrite() override {
    // incoming_ is empty until PrepareWrite has run; after a commit the file has been renamed, and
    // the unlink finds nothing.
    if (!incoming_.empty()) ::unlink(incoming_.c_str());
  }

  std::string PrepareRead(int number, std::string& error) override {
    std::string p = dir_ + "/" + ArchiveName(number) + ".tar";
    // The path is returned even when the archive is missing, so the caller has to look at error.
    if (::access(p.c_str(), R_OK) != 0) error = "archive " + std::to_string(number) + " is missing";
    return p;
  }

 private:
  DriveSpec drive_;
  std::string name_, dir_, incoming_;
  bool fromStart_ = false;
  int written_ = 0;
};

// Both names are used for writing and for extracting: change one, and tapes already written seem
// to have no label or index.
constexpr const char* kLabelMember = "ZOBTAPE.LBL";
constexpr const char* kIndexMember = "ZOBTAPE.IDX";

// Counts tape files from 0, the label: archive k is file 2k-1 and its index file 2k, so archive 3
// is file 5 and its index file 6. mt's asf goes to a file counted from the start of the tape,
// wherever it stands.
class DeviceMedium : public Medium {
 public:
  explicit DeviceMedium(const DriveSpec& d) : drive_(d) {}

  std::string NotReady() override {
    Result r = RunMt("status");
    // Tested before the exit status, so that an empty drive is not reported as one that does not
    // answer.
    if (r.err.find("No medium") != std::string::npos) return "no cartridge in " + drive_.path;
    if (r.status != 0) return "the tape drive " + drive_.path + " does not answer: " + FirstLine(r.err);
    TapeStatus st = ParseMtStatus(r.out);
    if (st.NoMedium()) return "no cartridge in " + drive_.path;
    if (st.writeProtected) return "the cartridge in " + drive_.path + " is write-protected";
    return {};
  }

  std::string CartridgeName() override { return drive_.path; }

  std::optional<Label> ReadLabel() override {
    if (RunMt("rewind").status != 0) return std::nullopt;
    Result r = RunToEnd(TarExtractToStdout(drive_.path, kLabelMember));
    if (r.status != 0) return std::nullopt;
    return ParseLabel(r.out);
  }

  std::string WriteLabel(const Label& label) override {
    if (Result r = RunMt("rewind"); r.status != 0) return "cannot rewind: " + FirstLine(r.err);
    return WriteSmallArchive(kLabelMember, FormatLabel(label));
  }

  std::vector<Entry> Catalogue(std::string& error) override {
    std::vector<Entry> out;
    // The first index that cannot be reached or extracted ends the list. The search moves the
    // tape, so PrepareWrite or PrepareRead must position it again before tar's turn.
    for (int k = 1; k < 10000; ++k) {
      if (RunMt("asf", 2 * k).status != 0) break;
      Result r = RunToEnd(TarExtractToStdout(drive_.path, kIndexMember));
      if (r.status != 0) break;
      Entry e;
      e.number = k;
      e.index = ParseIndex(r.out);
      out.push_back(std::move(e));
    }
    (void)error;
    return out;
  }

  std::string PrepareWrite(bool fromStart, std::string& error) override {
    // File 1 is just past the label, which must therefore be on the tape already; eod goes behind
    // the last file, ready to append.
    Result r = fromStart ? RunMt("asf", 1) : RunMt("eod");
    if (r.status != 0) error = "cannot position the tape: " + FirstLine(r.err);
    return drive_.path;
  }

  long long WrittenSoFar() override { return -1; }

  std::string CommitWrite(const Index& index) override {
    // Written where the tape stands, right behind the archive: nothing may move the tape between
    // tar's end and this call.
    return WriteSmallArchive(kIndexMember, FormatIndex(index));
  }

  void AbandonWrite() override {
    // The archive stays on tape; an index that says so keeps the files in
    // pairs.
    Index x;
    x.complete = false;
    WriteSmallArchive(kIndexMember, FormatIndex(x));
  }

  std::string PrepareRead(int number, std::string& error) override {
    Result r = RunMt("asf", 2 * number - 1);
    if (r.status != 0) error = "cannot position the tape: " + FirstLine(r.err);
    return drive_.path;
  }

 private:
  Result RunMt(const std::string& op, int count = -1) {
    // An exception becomes a failed Result with 127, the shell's status for a command not found,
    // so callers need only check status and err.
    try {
      return RunToEnd(Mt(drive_.path, op, count));
    } catch (const std::exception& e) {
      Result r;
      r.status = 127;
      r.err = e.what();
      return r;
    }
  }

  static std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

  std::string WriteSmallArchive(const std::string& member, const std::string& text) {
    std::error_code ec;
    fs::create_directories(drive_.stateDir, ec);
    std::string dir = drive_.stateDir + "/out-" + RandomId();
    // This also makes missing parents, so its ec tells of a failure in the call above as well.
    fs::create_directories(dir, ec);
    if (ec) return "cannot create " + dir + ": " + ec.message();
    std::string err = WriteFile(dir + "/" + member, text);
    if (err.empty()) {
      // Given dir apart, tar stores the bare member name, the one TarExtractToStdout asks for.
      Result r = RunToEnd(TarCreateFrom(drive_.path, dir, member));
      if (r.status != 0) err = "cannot write on the tape: " + FirstLine(r.err);
    }
    fs::remove_all(dir, ec);
    return err;
  }

  DriveSpec drive_;
};

uint64_t Fnv1a(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  // Unsigned, so that bytes above 0x7f, as in UTF-8 paths, are not sign-extended before the xor.
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

std::unique_ptr<Medium> OpenMedium(const DriveSpec& drive) {
  if (drive.kind == DriveSpec::Device) return std::make_unique<DeviceMedium>(drive);
  return std::make_unique<DirectoryMedium>(drive);
}

void StartRun(const DriveSpec& drive) {
  // A missing drive directory is an empty drive, not one to create.
  struct stat st {};
  if (drive.kind == DriveSpec::Directory && ::stat(drive.path.c_str(), &st) != 0) return;
  std::error_code ec;
  fs::create_directories(drive.stateDir, ec);
  // Replaces the whole file, and the counts of the run before go with it.
  if (!ec) WriteFile(drive.stateDir + "/run", "run " + NowText() + "\n");
}

int ArchivesWrittenInRun(const DriveSpec& drive, const std::string& cartridgeId) {
  auto text = ReadFile(drive.stateDir + "/run");
  if (!text) return 0;
  // The space at the end keeps the id "ab" from matching a line for "abc". From "cartridge ab 3"
  // atoi then reads 3.
  std::string want = "cartridge " + cartridgeId + " ";
  size_t at = text->find(want);
  if (at == std::string::npos) return 0;
  return std::atoi(text->c_str() + at + want.size());
}

void NoteArchiveWritten(const DriveSpec& drive, const std::string& cartridgeId) {
  std::error_code ec;
  fs::create_directories(drive.stateDir, ec);
  // Counted before the file is rewritten. After "cartridge A 2", noting A writes 3, while noting B
  // writes 1 and drops A's line.
  int n = ArchivesWrittenInRun(drive, cartridgeId) + 1;
  std::string text = ReadFile(drive.stateDir + "/run").value_or("run\n");
  // One cartridge per run: another cartridge starts its own count.
  text = text.substr(0, text.find('\n') + 1);
  text += "cartridge " + cartridgeId + " " + std::to_string(n) + "\n";
  WriteFile(drive.stateDir + "/run", text);
}

std::string SnapshotPath(const DriveSpec& drive, char letter, const std::string& dir) {
  char buf[24];
  // The hash turns a path with slashes into 16 hex digits that fit in one file name. It goes by
  // the bytes given, so "/a" and "/a/" are hashed as different folders.
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(Fnv1a(dir)));
  return drive.stateDir + "/snapshot-" + letter + "-" + buf + ".snar";
}

}  // namespace zobtape
