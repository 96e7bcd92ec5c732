/*
 * Works out from the environment which tape drive to use, and holds what both kinds of drive
 * share. ResolveDrive settles a DriveSpec in a fixed order, path, kind, then state folder, because
 * each step reads the one before; OpenMedium then picks the implementation by kind. In a drive
 * directory, cartridges are folders under cartridges and the file slot names the inserted one. The
 * state folder keeps a run marker, which StartRun begins afresh and NoteArchiveWritten updates
 * with a count for each cartridge id, and the paths of the snapshot files.
 */
#include "tape/medium/medium.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>

#include "base/unique_fd.h"
#include "tape/io/checked_folder.h"
#include "tape/format/digest.h"
#include "tape/format/error.h"
#include "tape/medium/media.h"
#include "tape/io/index_file.h"
#include "tape/io/process.h"
#include "tape/io/tar_args.h"
#include "tape/format/fields.h"
#include "tape/format/label.h"
#include "tape/format/listing.h"

namespace fs = std::filesystem;

namespace zobtape {

void WriteFile(const std::string& path, const std::string& data) { ReplaceFileAt(path, data); }

// Nothing comes back when the file yields no descriptor, a read fails or the content exceeds
// maxBytes, so a caller never gets a cut-off text. An empty file gives an empty string, which is
// not the same as nothing.
std::optional<std::string> ReadFile(const std::string& path, size_t maxBytes) {
  const zob::UniqueFd fd = OpenMediaFile(path);
  if (!fd) return std::nullopt;
  std::string text;
  char buf[65536];
  std::optional<std::string> out;
  while (true) {
    ssize_t n = ::read(fd.Get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      out = std::move(text);
      break;
    }
    // The size is tested before the append, so text stays within maxBytes; a file of exactly
    // maxBytes is still accepted. The test for n < 0 must come first, as the cast would turn -1
    // into a huge number.
    if (n < 0 || text.size() + static_cast<size_t>(n) > maxBytes) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Opening read-only lets this serve folders as well as files: syncing a folder is what makes
// renames and removals in it last through a power cut.
void SyncToDisk(const std::string& path) {
  const zob::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) throw TapeError(zob::ErrnoMessage("cannot open " + path));
  if (::fsync(fd.Get()) != 0) throw TapeError(zob::ErrnoMessage("cannot write " + path + " to disk"));
}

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
  // The time is mixed in because the standard allows random_device to give the same sequence on
  // each run. The result is 64 bits, printed as 16 hex digits with leading zeros.
  std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd() ^ static_cast<uint64_t>(std::time(nullptr)));
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(gen()));
  return buf;
}

namespace {

// A relative or empty value counts as not set, so the folders built from it do not depend on the
// working directory.
std::optional<std::string> AbsoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  if (!v || v[0] != '/') return std::nullopt;
  return std::string(v);
}

}  // namespace

std::string DataFolder() {
  // Never a folder anyone may make first, such as one under /tmp when HOME
  // is not set (a service run as root has none): root's is its own.
  if (::geteuid() == 0) {
    // The variable may list several folders separated by colons: "/var/lib/a:/var/lib/b" gives
    // "/var/lib/a". Without a colon, find returns npos and substr keeps the whole value.
    if (auto dirs = AbsoluteEnv("STATE_DIRECTORY")) return dirs->substr(0, dirs->find(':'));
    return "/var/lib/zob-tape";
  }
  if (auto data = AbsoluteEnv("XDG_DATA_HOME")) return *data + "/zob-tape";
  if (auto home = AbsoluteEnv("HOME")) return *home + "/.local/share/zob-tape";
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  // A user without an entry gives return value 0 with found left null, so both are tested. The
  // strings of pw lie in buf, which must outlive the copy made in the return.
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return std::string(found->pw_dir) + "/.local/share/zob-tape";
  throw BadInput(
      "there is no folder for zob-tape's files: HOME is not set (set HOME, or TAPE and ZOB_TAPE_STATE)");
}

std::string DefaultDriveDir() { return DataFolder() + "/drive"; }

// FindKind takes any missing local path for a drive directory; this tells a missing device under
// /dev/ apart from a folder that is not there.
bool IsAbsentDevice(const DriveSpec& drive) {
  struct stat st {};
  return drive.kind == DriveSpec::Directory && drive.path.starts_with("/dev/") &&
         ::lstat(drive.path.c_str(), &st) != 0;
}

namespace {

// What the drive's path names: a tape device of another machine (TAPE
// host:/dev/...; tar and mt are then set to reach it), a tape device here,
// or a drive directory (one that is missing holds no tape). Throws BadInput
// for anything else.
void FindKind(DriveSpec& d) {
  struct stat st {};
  // A local path that exists wins over the reading as host:/dev/..., so a file or folder with such
  // a name is still reached as itself.
  if (::lstat(d.path.c_str(), &st) != 0 && ParseRemoteTape(d.path)) {
    d.kind = DriveSpec::Device;
    d.remote = true;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) throw BadInput("TAPE=" + d.path + ": zob-tape cannot find its own program to reach it");
    // readlink writes no terminating zero, so the string is built from the length n.
    UseRemoteTape(d.path, std::string(self, static_cast<size_t>(n)));
  } else if (::stat(d.path.c_str(), &st) != 0) {
    d.kind = DriveSpec::Directory;  // a missing drive directory: no tape
  } else if (S_ISCHR(st.st_mode)) {
    d.kind = DriveSpec::Device;
  } else if (S_ISDIR(st.st_mode)) {
    d.kind = DriveSpec::Directory;
  } else {
    throw BadInput("TAPE=" + d.path + " is neither a tape device nor a drive directory");
  }
}

// ZOB_TAPE_STATE, or the drive directory's own, or the user's data folder's.
std::string StateDirOf(const DriveSpec& d) {
  const char* state = std::getenv("ZOB_TAPE_STATE");
  if (state && *state) return state;
  if (d.kind == DriveSpec::Directory) return d.path + "/state";
  return DataFolder() + "/state";
}

}  // namespace

DriveSpec ResolveDrive() {
  const char* tape = std::getenv("TAPE");
  DriveSpec d;
  d.path = tape && *tape ? tape : DefaultDriveDir();
  FindKind(d);
  if (d.kind == DriveSpec::Directory) {
    // The folder is opened just for its checks and closed again; a refusal is reported as bad
    // input that names TAPE.
    try {
      CheckedFolder::OpenIfThere(d.path);
    } catch (const TapeError& e) {
      throw BadInput("TAPE=" + d.path + " cannot be used: " + e.what());
    }
  }
  d.stateDir = StateDirOf(d);
  return d;
}

// The first rule that applies decides: a tape device gets None even if something else was asked,
// then the caller's choice, then the environment, then Zstd. A bad environment value is therefore
// reported only when it would have been used.
Compression CompressionOfNewLabel(const DriveSpec& drive, std::optional<Compression> asked) {
  if (drive.kind == DriveSpec::Device) return Compression::None;
  if (asked) return *asked;
  const char* env = std::getenv("ZOB_TAPE_COMPRESSION");
  if (!env || !*env) return Compression::Zstd;
  auto c = ParseCompression(env);
  if (!c) throw BadInput(std::string("ZOB_TAPE_COMPRESSION=") + env + " is neither none nor zstd");
  return *c;
}

// The name becomes one path component under cartridges, so a slash, "." and ".." must stay
// excluded, or a name could lead out of that folder.
bool ValidCartridgeName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '+' || c == '#';
  });
}

// Three outcomes: a name, an empty string for an empty drive, or nothing for a damaged slot.
// "A1\r\n" gives "A1", while "a/b" gives nothing.
std::optional<std::string> ParseSlot(std::string_view text) {
  std::string name(text);
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' ')) name.pop_back();
  if (name.empty() || ValidCartridgeName(name)) return name;
  return std::nullopt;
}

// An empty result means either no cartridge or a damaged slot, and only why tells them apart. It
// is not cleared here, so the caller must pass in an empty string; null is accepted.
std::string InsertedCartridge(const std::string& driveDir, std::string* why) {
  auto slot = ReadFile(driveDir + "/slot");
  if (!slot) return {};
  if (auto name = ParseSlot(*slot)) return *name;
  if (why) *why = "the slot file " + driveDir + "/slot is damaged: it does not name a cartridge";
  return {};
}

bool ChangerWanted() {
  const char* ch = std::getenv("ZOB_TAPE_CHANGER");
  return ch && std::string(ch) == "1";
}

void InsertCartridge(const std::string& driveDir, const std::string& name) {
  if (!ValidCartridgeName(name))
    throw BadInput("a cartridge name is 1 to 64 letters, digits and - _ . + #: " + name);
  CheckedFolder drive = CheckedFolder::Open(driveDir, false);
  CheckedFolder cartridges = drive.Sub("cartridges", true);
  cartridges.MakePrivate();
  cartridges.Sub(name, true).MakePrivate();
  // The slot is replaced last, so a failure in the steps on the folders leaves the slot as it was.
  drive.Replace("slot", name + "\n");
}

void EjectCartridge(const std::string& driveDir) {
  // A slot file that is already gone counts as success, so an empty drive can be ejected again.
  if (::unlink((driveDir + "/slot").c_str()) != 0 && errno != ENOENT)
    throw TapeError(zob::ErrnoMessage("cannot empty the drive " + driveDir));
  SyncToDisk(driveDir);
}

// The default for a medium that cannot continue a back-up on another cartridge; DirectoryMedium
// overrides it together with CommitContinuation.
std::string Medium::PrepareContinuation(const std::string&, int) {
  throw TapeError("a back-up cannot go on on another cartridge of this drive");
}

void Medium::CommitContinuation(const CatalogueEntry&, const Label&) {}

void Medium::EndPart(const Index&) {}

// The cartridge id decides, not the name: the recorded name is tried first, and if its label has
// another id or cannot be read, the cartridges of a drive directory are searched for the id. This
// finds a cartridge whose folder was renamed.
std::string ContinuationPath(const DriveSpec& drive, const std::string& backup, const ArchivePart& part) {
  const std::string file = ContinuationFile(backup, part.number) + ".tar";
  auto labelOf = [&](const std::string& name) {
    auto text = ReadFile(drive.path + "/cartridges/" + name + "/label");
    return text ? ParseLabel(*text) : std::nullopt;
  };
  std::string name;
  // The recorded name is checked before it goes into a path; an invalid one leads straight to the
  // search by id.
  if (ValidCartridgeName(part.cartridge)) {
    auto label = labelOf(part.cartridge);
    if (label && label->id == part.cartridgeId) name = part.cartridge;
  }
  if (name.empty() && drive.kind == DriveSpec::Directory)
    for (const auto& other : CartridgeNames(drive.path)) {
      auto label = labelOf(other);
      if (label && label->id == part.cartridgeId) name = other;
    }
  if (name.empty())
    throw TapeError("cartridge " + part.cartridge + " (part " + std::to_string(part.number) +
                    " of the back-up, cartridge " + std::to_string(part.place) +
                    " of its set) is not in the drive " + drive.path);
  const std::string path = drive.path + "/cartridges/" + name + "/" + file;
  struct stat st {};
  // lstat does not follow links, so a symbolic link in place of the part is refused as missing.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw TapeError("part " + std::to_string(part.number) + " of the back-up is missing from cartridge " +
                    name);
  return path;
}

std::unique_ptr<Medium> OpenMedium(const DriveSpec& drive) {
  if (drive.kind == DriveSpec::Device) return OpenDeviceMedium(drive);
  return OpenDirectoryMedium(drive);
}

// A cartridges folder that is missing gives an empty list. Names that InsertCartridge would refuse
// are passed over, and sorting makes the order independent of the file system.
std::vector<std::string> CartridgeNames(const std::string& driveDir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(driveDir + "/cartridges", ec)) {
    if (e.is_directory(ec) && ValidCartridgeName(e.path().filename().string()))
      out.push_back(e.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

namespace {
uint64_t Fnv1a(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  // The bytes are taken as unsigned, since a signed char above 127 would be sign-extended and
  // alter the high bits too. The product wraps modulo 2^64. SnapshotPath puts the result in file
  // names, so any change here loses track of existing snapshots.
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}
}  // namespace

void MakeStateFolder(const DriveSpec& drive) { CheckedFolder::Open(drive.stateDir, true).MakePrivate(); }

// The marker of a drive's run, of its own in a state folder that several
// drives may share (tape devices do by default): named by the drive.
std::string RunPath(const DriveSpec& drive) {
  std::error_code ec;
  // Different spellings of one path, such as /drives/a and /drives/./a, must lead to the same
  // marker. The weak form also accepts a path that does not exist; on an error the path is used as
  // given.
  const fs::path where = fs::weakly_canonical(drive.path, ec);
  return drive.stateDir + "/run-" + Sha256Hex(ec ? drive.path : where.string()).substr(0, 16);
}

void StartRun(const DriveSpec& drive) {
  // A missing drive directory is an empty drive, not one to create.
  struct stat st {};
  if (drive.kind == DriveSpec::Directory && ::stat(drive.path.c_str(), &st) != 0) return;
  MakeStateFolder(drive);
  // Replacing the whole marker drops the cartridge lines of the run before, so
  // ArchivesWrittenInRun starts again from 0 for each cartridge.
  WriteFile(RunPath(drive), "run " + NowText() + "\n");
}

int ArchivesWrittenInRun(const DriveSpec& drive, const std::string& cartridgeId) {
  auto text = ReadFile(RunPath(drive));
  if (!text) return 0;
  for (auto line : SplitLines(*text)) {
    // The space at the end keeps an id from matching a longer one that begins with it: "cartridge
    // ab 3" counts for ab, but "cartridge abc 3" does not.
    const std::string want = "cartridge " + cartridgeId + " ";
    if (line.starts_with(want)) return std::atoi(std::string(line.substr(want.size())).c_str());
  }
  return 0;
}

// Each cartridge written in the run keeps its line: a back-up that used
// another cartridge in between does not make the next one on this
// cartridge start it afresh.
void NoteArchiveWritten(const DriveSpec& drive, const std::string& cartridgeId) {
  MakeStateFolder(drive);
  const int n = ArchivesWrittenInRun(drive, cartridgeId) + 1;
  const std::string text = ReadFile(RunPath(drive)).value_or("run\n");
  std::string out;
  bool first = true;
  for (auto line : SplitLines(text)) {
    // The first line is the run's heading and is kept whatever it holds. With lines for A at 1 and
    // B at 2, noting A drops its old line, keeps B's and appends "cartridge A 2".
    if (!first && (line.empty() || line.starts_with("cartridge " + cartridgeId + " "))) continue;
    out += std::string(line) + "\n";
    first = false;
  }
  out += "cartridge " + cartridgeId + " " + std::to_string(n) + "\n";
  WriteFile(RunPath(drive), out);
}

// The hash turns a folder path of any length, slashes included, into 16 hex digits, so the same
// letter and dir lead to the same file in later runs.
std::string SnapshotPath(const DriveSpec& drive, char letter, const std::string& dir) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(Fnv1a(dir)));
  return drive.stateDir + "/snapshot-" + letter + "-" + buf + ".snar";
}

// The index file goes first because an entry opened from a directory cartridge holds only the
// index header in memory, without its members. False from take ends the walk over members in
// memory early, yet the result is still true; false there means that the entry has no index.
bool ForEachMember(const Entry& entry, const std::function<bool(const Member&)>& take, std::string* damage) {
  if (!entry.indexFile.empty()) return ForEachIndexMember(entry.indexFile, take, damage);
  if (!entry.index) return false;
  for (const Member& m : entry.index->members)
    if (!take(m)) break;
  return true;
}

}  // namespace zobtape
