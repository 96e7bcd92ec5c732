/*
 * Runs one zob-tape command against a tape device or a drive directory, with GNU tar as a child
 * process for back-up, verification and restore. Main picks the command and turns a thrown
 * BadInput into exit status 2; check, backup and verify also report on a Screen whose rows zob
 * reads. Backup and Verify share one pattern: read tar's two streams, sort the lines into members
 * and complaints, redraw the figures, watch for a cancel, then judge the result. State outlives
 * the process: the label on the cartridge, the count of archives written in the current run, and
 * the snapshot of the last full back-up. A run begins with check, insert or eject, and the
 * back-ups that follow rely on it to know whether they start the cartridge afresh or add to it.
 */
#include "tape/app.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <thread>

#include "contract/tape_screen.h"
#include "tape/medium.h"
#include "tape/process.h"
#include "tape/screen.h"
#include "tape/text.h"

namespace fs = std::filesystem;

namespace zobtape {
namespace {

using Clock = std::chrono::steady_clock;
// The least time between two redraws, however often output wakes the loop.
constexpr auto kRefresh = std::chrono::milliseconds(250);

// Status 1 covers a job that was understood but not completed: no cartridge, a refusal, a cancel,
// a failed tar or nothing to back up. Status 2 is for the command line and the drive setting, and
// for every error the plain commands throw.
constexpr int kExitDone = 0, kExitEarly = 1, kExitBadInput = 2;

// Rows of a back-up or verification; the status and byte rows are the ones
// zob reads back.
constexpr int kRowTitle = 1, kRowCartridge = 2, kRowStatus = tapescreen::kStatusRow,
              kRowBytes = tapescreen::kByteCountRow, kRowFiles = 6, kRowRate = 7, kRowLeft = 8,
              kRowNow = 11, kRowSkipped = 12, kRowNotes = 14, kRowLast = 24;

// Not derived from std::exception, so it needs a handler of its own. Main has one; Backup and
// Verify also catch it around their operands, to show the message on the screen as well as on
// stderr.
struct BadInput {
  std::string message;
};

// An unset variable and an empty one both give an empty string, which callers take as "no
// directory for this letter".
std::string DriveDirFromEnv(char letter) {
  std::string name = std::string("ZOB_DRIVE_") + letter;
  const char* v = std::getenv(name.c_str());
  return v ? std::string(v) : std::string{};
}

// Lines complete so far; the rest stays in buffer.
std::vector<std::string> TakeLines(std::string& buffer) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t nl = buffer.find('\n', start);
    if (nl == std::string::npos) break;
    lines.emplace_back(buffer, start, nl - start);
    start = nl + 1;
  }
  // Erased once, after the loop, since start counts from the beginning of the buffer. "ab\ncd\nef"
  // yields "ab" and "cd" and leaves "ef" to be completed by the next read.
  buffer.erase(0, start);
  return lines;
}

// The weak form also accepts a path whose last parts do not exist yet. On an error the path comes
// back as it was given, so callers always have something to compare.
std::string Canonical(const std::string& p) {
  std::error_code ec;
  auto c = fs::weakly_canonical(p, ec);
  return ec ? p : c.string();
}

// "./rel" when inside lies under dir.
std::optional<std::string> RelativeInside(const std::string& dir, const std::string& inside) {
  // Both sides are made canonical first, so that links and ".." do not hide that one lies in the
  // other. "/data" and "/data/tape/drive" give "./tape/drive".
  std::string d = Canonical(dir), i = Canonical(inside);
  if (d != "/" && !d.empty() && d.back() == '/') d.pop_back();
  // The closing slash keeps "/database" from passing as inside "/data". The directory itself is
  // not inside either, as something must follow the prefix.
  std::string prefix = d == "/" ? "/" : d + "/";
  if (i.size() <= prefix.size() || i.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return "./" + i.substr(prefix.size());
}

// The size a tree will take in an archive, counted beside tar.
class Estimate {
 public:
  Estimate(std::string dir, std::vector<std::string> skip, long long newerThan)
      : dir_(std::move(dir)), skip_(std::move(skip)), newerThan_(newerThan) {
    // Started in the body, when all members have been initialised, including the atomics that are
    // declared after the paths.
    thread_ = std::thread([this] { Walk(); });
  }
  ~Estimate() {
    // Walk looks at the flag between entries, so a back-up that ends early does not wait for the
    // whole tree to be counted. The join must come before the members go away, as the thread uses
    // them.
    stop_ = true;
    thread_.join();
  }
  bool Done() const { return done_; }
  uint64_t Bytes() const { return bytes_; }

 private:
  void Walk() {
    struct stat st {};
    if (::lstat(dir_.c_str(), &st) == 0) {
      dev_ = st.st_dev;
      // The header block of the top directory itself.
      total_ = 512;
      Dir(dir_);
    }
    // Adds the two empty blocks that end a tar archive. The size is stored before the flag, so
    // whoever sees Done() true reads the final figure; until then Bytes() is 0. total_ needs no
    // atomic because only this thread touches it.
    bytes_ = total_ + 1024;
    done_ = true;
  }

  void Dir(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* d = ::fdopendir(fd);
    if (!d) {
      ::close(fd);
      return;
    }
    // Subdirectories are gathered and entered after this directory is closed, so one descriptor is
    // open at a time, however deep the tree goes.
    std::vector<std::string> subdirs;
    while (dirent* e = ::readdir(d)) {
      if (stop_) break;
      std::string_view n = e->d_name;
      if (n == "." || n == "..") continue;
      struct stat st {};
      // Links are not followed: a link counts as one header block, and a link to a directory is
      // not entered. An entry that vanished in the meantime is passed over.
      if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      std::string child = path == "/" ? "/" + std::string(n) : path + "/" + std::string(n);
      if (S_ISDIR(st.st_mode)) {
        // Another file system mounted below the top directory is neither counted nor entered.
        if (st.st_dev != dev_) continue;
        bool skipped = false;
        // Compared as whole paths, which works because Backup passes both the top directory and
        // the skip list in canonical form.
        for (const auto& s : skip_) skipped = skipped || s == child;
        if (skipped) continue;
        total_ += 512;
        subdirs.push_back(child);
      } else if (S_ISREG(st.st_mode)) {
        // A change of mode moves only the ctime, so the later of the two times decides. A
        // newerThan of -1 counts every file.
        long long changed = std::max<long long>(st.st_mtime, st.st_ctime);
        if (newerThan_ >= 0 && changed < newerThan_) continue;
        // One header block plus the contents rounded up to whole blocks: an empty file takes 512
        // bytes, one of 512 takes 1024 and one of 513 takes 1536.
        total_ += 512 + (static_cast<uint64_t>(st.st_size) + 511) / 512 * 512;
      } else {
        total_ += 512;
      }
    }
    ::closedir(d);
    for (const auto& s : subdirs) {
      if (stop_) return;
      Dir(s);
    }
  }

  std::string dir_;
  std::vector<std::string> skip_;
  long long newerThan_;
  dev_t dev_ = 0;
  uint64_t total_ = 0;
  std::atomic<bool> stop_{false}, done_{false};
  std::atomic<uint64_t> bytes_{0};
  std::thread thread_;
};

// Waits for output of a child, typed keys, or the next refresh.
void WaitForWork(const Child& child, const CancelKeys& keys, int timeoutMs) {
  pollfd fds[3];
  int n = 0;
  // A stream that has reached its end has a negative descriptor and is left out; with none left
  // the poll is a plain wait. Its result is not needed, as the callers try both streams and the
  // keys after each wake.
  if (child.OutFd() >= 0) fds[n++] = pollfd{child.OutFd(), POLLIN, 0};
  if (child.ErrFd() >= 0) fds[n++] = pollfd{child.ErrFd(), POLLIN, 0};
  if (keys.Fd() >= 0) fds[n++] = pollfd{keys.Fd(), POLLIN, 0};
  ::poll(fds, static_cast<nfds_t>(n), timeoutMs);
}

// Keeps the end, where paths differ most: "/home/data/file" at width 10 becomes "...ta/file".
// Width must be at least 3, or the unsigned subtraction wraps.
std::string Shorten(const std::string& s, size_t width) {
  if (s.size() <= width) return s;
  return "..." + s.substr(s.size() - (width - 3));
}

// The end of a run that did not complete: the reason on row 3 (from column
// 3, so that column 3 is not blank) and "terminated" on row 9 from column 10.
int Terminated(Screen& s, const std::string& what, const std::string& reason,
               const std::vector<std::string>& notes, bool nothingToDo = false) {
  s.Ended(what, reason, nothingToDo);
  int row = kRowNotes;
  for (const auto& n : notes) {
    // Notes take rows 14 to 23, ten at most; row 24 stays free for the cursor.
    if (row > kRowLast - 1) break;
    s.Row(row++, "  " + Shorten(n, 76));
  }
  s.MoveTo(kRowLast, 1);
  s.Flush();
  // Callers that end because of bad input or an unusable drive ignore this value and return
  // kExitBadInput instead.
  return kExitEarly;
}

// dir may be empty, but only when DriveTarget was called without needDir; Verify then falls back
// on the directory recorded in the archive.
struct Target {
  char letter = 'C';
  std::string dir;
};

Target DriveTarget(const std::string& arg, bool needDir) {
  auto letter = ParseDriveLetter(arg);
  if (!letter) throw BadInput{"not a drive letter: " + arg + " (A to Z)"};
  Target t;
  t.letter = *letter;
  t.dir = DriveDirFromEnv(*letter);
  if (needDir && t.dir.empty())
    throw BadInput{std::string("drive ") + *letter + ": has no directory (ZOB_DRIVE_" + *letter +
                   " is not set)"};
  // A directory that is set must exist even where none is required, so a mistyped path is reported
  // rather than replaced by another.
  if (!t.dir.empty()) {
    struct stat st {};
    if (::stat(t.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      throw BadInput{std::string("the directory of drive ") + *letter + ": does not exist: " + t.dir};
  }
  return t;
}

// The first cartridge of a drive directory labelled for set.
std::string CartridgeOfSet(const std::string& driveDir, int set) {
  // The first match in the order of CartridgeNames wins. Cartridges without a readable label are
  // passed over, and an empty result means that no cartridge carries this set.
  for (const auto& name : CartridgeNames(driveDir)) {
    auto text = ReadFile(driveDir + "/cartridges/" + name + "/label");
    auto label = text ? ParseLabel(*text) : std::nullopt;
    if (label && label->set == set) return name;
  }
  return {};
}

// ---------------------------------------------------------------- check

int Check() {
  Screen s;
  std::string error;
  auto drive = ResolveDrive(error);
  if (!drive) {
    s.Row(2, "zob-tape: " + error);
    // Row 3 is emptied when no cartridge can be used and filled when one can; all three ways out
    // of this function set it.
    s.Row(3, "");
    s.NoTape("the drive cannot be used.");
    s.MoveTo(5, 1);
    s.Flush();
    std::cerr << "zob-tape: " << error << "\n";
    return kExitBadInput;
  }
  // Comes before the cartridge is looked at, so a check that finds no tape begins a new run too.
  // Backup later asks how many archives this run has written.
  StartRun(*drive);
  auto medium = OpenMedium(*drive);
  s.Row(2, "zob-tape: tape drive " + Shorten(drive->path, 58));
  std::string why = medium->NotReady();
  if (!why.empty()) {
    s.Row(3, "");
    s.NoTape(Shorten(why, 71));
    s.MoveTo(5, 1);
    s.Flush();
    return kExitEarly;
  }
  auto label = medium->ReadLabel();
  std::string line = "Cartridge " + Shorten(medium->CartridgeName(), 40) + ": ";
  // A blank cartridge counts as ready, since Backup labels it when needed.
  line += label ? SetName(label->set) : std::string("blank, not labelled yet");
  s.Row(3, line);
  s.Row(4, "Ready.");
  s.MoveTo(5, 1);
  s.Flush();
  return kExitDone;
}

// ---------------------------------------------------------------- back-up

int Backup(bool append, bool modified, const std::vector<std::string>& operands) {
  Screen s;
  s.Clear();
  std::string kind = std::string(append ? "Appended " : "") + (modified ? "modified files" : "full");
  // toupper is undefined for negative values, hence the cast. The result is "Full", "Modified
  // files" or "Appended full", for example.
  kind[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(kind[0])));
  s.Row(kRowTitle, " zob-tape   " + kind + " back-up");
  s.Flush();
  Target t;
  int set = 0;
  // Caught here and not left to Main, because zob reads the reason from the screen. The status
  // stays 2, whatever Terminated returns.
  try {
    if (operands.size() != 2) throw BadInput{"backup takes a drive letter and a set number"};
    t = DriveTarget(operands[0], true);
    auto n = ParseSetNumber(operands[1]);
    if (!n) throw BadInput{"not a set number: " + operands[1] + " (1 to 8)"};
    set = *n;
  } catch (const BadInput& bad) {
    Terminated(s, "Backup", "Bad command line: " + bad.message, {});
    std::cerr << "zob-tape: " << bad.message << "\n";
    return kExitBadInput;
  }
  s.Row(kRowTitle, " zob-tape   " + kind + " back-up of drive " + t.letter + ":  " +
                       Shorten(t.dir, 40));
  std::string error;
  auto drive = ResolveDrive(error);
  if (!drive) {
    Terminated(s, "Backup", "The tape drive cannot be used.", {error});
    std::cerr << "zob-tape: " << error << "\n";
    return kExitBadInput;
  }
  auto medium = OpenMedium(*drive);
  if (std::string why = medium->NotReady(); !why.empty())
    return Terminated(s, "Backup", "No cartridge to write on.", {why});

  auto label = medium->ReadLabel();
  std::string changed;
  // The changer steps in only for a drive directory, only when ZOB_TAPE_CHANGER is "1", and only
  // for a cartridge labelled for another set; a blank one is not exchanged. If no cartridge fits
  // or the insertion fails, the old label stands and the refusal below applies.
  if (label && label->set != set && drive->kind == DriveSpec::Directory) {
    if (const char* ch = std::getenv("ZOB_TAPE_CHANGER"); ch && std::string(ch) == "1") {
      if (std::string name = CartridgeOfSet(drive->path, set); !name.empty()) {
        if (std::string err = InsertCartridge(drive->path, name); err.empty()) {
          changed = name;
          // The medium was opened with the former cartridge in the drive, so it is opened again
          // and its label read anew. The run is not restarted, unlike with the insert command.
          medium = OpenMedium(*drive);
          if (std::string why = medium->NotReady(); !why.empty())
            return Terminated(s, "Backup", "No cartridge to write on.", {why});
          label = medium->ReadLabel();
        }
      }
    }
  }
  // Kept apart from label, which is filled in below, so that the cartridge row can still say
  // "(labelled now)".
  bool blank = !label;
  // Tested before anything is written: a cartridge of another set is never relabelled or
  // overwritten by a back-up.
  if (label && label->set != set) {
    return Terminated(
        s, "Backup", "Refused: wrong cartridge.",
        {"Cartridge " + medium->CartridgeName() + " is labelled for " + SetName(label->set) +
             ", but this back-up is for " + SetName(set) + ".",
         "Insert the cartridge of " + SetName(set) + ", or relabel this one on purpose with",
         "    zob-tape label " + std::to_string(set)});
  }
  // A drive directory passes this test and is labelled below even for an appended back-up.
  if (blank && append && drive->kind == DriveSpec::Device) {
    // On tape the label is the first file: writing it would drop what the
    // cartridge holds, which an appended back-up must keep.
    return Terminated(s, "Backup", "Refused: the cartridge has no label that can be read.",
                      {"An appended back-up keeps what the cartridge holds, so it is not labelled now.",
                       "Back up without /A to start it afresh, or label it on purpose with",
                       "    zob-tape label " + std::to_string(set)});
  }
  if (blank) {
    // The random id, not the set number, tells cartridges apart in the count of archives per run,
    // so two cartridges of one set are not confused.
    label = Label{set, RandomId(), NowText()};
    if (auto err = medium->WriteLabel(*label); !err.empty())
      return Terminated(s, "Backup", "The cartridge cannot be labelled.", {err});
  }
  // The first back-up of a run starts the cartridge afresh unless it is appended; the later ones
  // must follow it or they would destroy it. Backing up C and then D in one run, C finds a count
  // of 0 and starts from the start, D finds C's archive and goes after it.
  const bool follow = ArchivesWrittenInRun(*drive, label->id) > 0;
  const bool fromStart = !follow && !append;
  s.Row(kRowCartridge, " Cartridge " + Shorten(medium->CartridgeName(), 30) + "  " +
                           SetName(set) + (blank ? " (labelled now)" : "") +
                           (changed.empty() ? "" : " (loaded by the changer)") + "  " +
                           (fromStart ? "from the start" : "after what it holds"));

  // From here on the medium has a write open, so every way out must end in AbandonWrite or
  // CommitWrite. error is still empty at this point, as ResolveDrive succeeded.
  std::string archive = medium->PrepareWrite(fromStart, error);
  if (!error.empty()) return Terminated(s, "Backup", "The cartridge cannot be written.", {error});

  std::error_code ec;
  fs::create_directories(drive->stateDir, ec);
  // Letter and canonical directory both go into the path, so pointing a letter at another
  // directory does not reuse the snapshot of the former one.
  const std::string snapshot = SnapshotPath(*drive, t.letter, Canonical(t.dir));
  // tar works on this copy, so a cancelled or failed back-up leaves the last snapshot as it was. A
  // leftover from an interrupted run is removed first, so that a full back-up starts without one.
  const std::string work = snapshot + ".new";
  ::unlink(work.c_str());
  long long newerThan = -1;
  if (modified) {
    struct stat st {};
    // Without an earlier snapshot there is nothing to compare with; the back-up goes on with no
    // copy, and the estimate counts every file.
    if (::stat(snapshot.c_str(), &st) == 0) {
      fs::copy_file(snapshot, work, fs::copy_options::overwrite_existing, ec);
      if (ec) {
        medium->AbandonWrite();
        return Terminated(s, "Backup", "The snapshot of the last full back-up cannot be read.",
                          {snapshot + ": " + ec.message()});
      }
      // The time of the snapshot stands for the last full back-up. It is used for the estimate
      // only.
      newerThan = st.st_mtime;
    }
  }

  CreateArgs ca;
  ca.archive = archive;
  ca.dir = t.dir;
  ca.snapshot = work;
  std::vector<std::string> skipDirs;
  // A drive or state directory inside the tree would put the archive, while it is being written,
  // into itself. tar gets the relative name and the estimate the canonical path. A device path is
  // no directory to walk, so it is left in.
  for (const std::string& p : {drive->path, drive->stateDir}) {
    if (drive->kind == DriveSpec::Device && p == drive->path) continue;
    if (auto rel = RelativeInside(t.dir, p)) {
      ca.excludes.push_back(*rel);
      skipDirs.push_back(Canonical(p));
    }
  }

  s.Row(kRowStatus, "  Backing up drive " + std::string(1, t.letter) + ":  (Esc cancels)");
  s.Figure(kRowBytes, "Bytes written", "0 ");
  s.Flush();

  CancelKeys keys;
  // Counts beside tar in its own thread; its destructor stops and joins that thread on every
  // return below.
  Estimate estimate(Canonical(t.dir), skipDirs, newerThan);
  std::vector<Member> members;
  std::vector<std::string> skipped, errors;
  std::set<std::string> skippedNames;
  uint64_t files = 0, listedBytes = 0;
  std::string lastName, outBuf, errBuf;
  bool cancelled = false;
  const auto start = Clock::now();
  // Set one interval back, so that the first pass of the loop draws at once.
  auto lastDraw = start - kRefresh;

  auto draw = [&](bool final) {
    long long w = medium->WrittenSoFar();
    // A negative count means the medium cannot tell; the sum worked out from tar's listing then
    // takes its place.
    uint64_t written = w >= 0 ? static_cast<uint64_t>(w) : listedBytes;
    double secs = std::chrono::duration<double>(Clock::now() - start).count();
    // In the first moments the quotient would be wild, or a division by zero, so a rate of 0 marks
    // it as unknown.
    double rate = secs > 0.2 ? static_cast<double>(written) / secs : 0;
    s.Figure(kRowBytes, "Bytes written", WithCommas(written) + " ");
    s.Figure(kRowFiles, "Files", WithCommas(files));
    s.Figure(kRowRate, "Rate", rate > 0 ? Rate(rate) : std::string("-"));
    std::string left = "estimating...";
    if (final) {
      left = "done in " + Duration(secs);
    } else if (estimate.Done() && rate > 0) {
      uint64_t total = estimate.Bytes();
      // The comparison also guards the unsigned subtraction when the archive outgrows the
      // estimate. With 300 MB in all, 100 MB written and 50 MB a second, 4 seconds are left.
      left = total > written ? Duration(static_cast<double>(total - written) / rate)
                             : std::string("almost done");
      left += "  (" + WithCommas(total / 1048576) + " MB in all)";
    }
    s.Figure(kRowLeft, final ? "Time taken" : "Time left", left);
    s.Row(kRowNow, final ? std::string() : "  " + Shorten(UnquoteTarName(lastName), 76));
    s.Row(kRowSkipped, skipped.empty() ? std::string()
                                       : "  Files that could not be read: " +
                                             WithCommas(skipped.size()));
    s.Flush();
    // The last call's value goes into the index as the size of the archive.
    return written;
  };

  auto takeOutput = [&] {
    for (auto& line : TakeLines(outBuf)) {
      auto m = ParseListingLine(line);
      if (!m) continue;
      if (!IsDirectory(*m)) {
        ++files;
        // The same sum as in Estimate: a file of 700 bytes counts as 512 + 1024 = 1536.
        listedBytes += 512 + (m->size + 511) / 512 * 512;
      } else {
        listedBytes += 512;
      }
      // Copied before the member is moved into the list, which leaves it without its name.
      lastName = m->name;
      members.push_back(std::move(*m));
    }
    for (auto& line : TakeLines(errBuf)) {
      // Unreadable files are kept twice: by tar's name, to mark their members later, and as a path
      // on the drive, for the screen and the skip list. They do not fail the back-up, whereas
      // other lines go to errors. tar's closing summary is dropped, as it would otherwise turn one
      // skipped file into a failure.
      if (auto name = SkippedFile(line)) {
        skippedNames.insert(*name);
        skipped.push_back(JoinDrivePath(t.dir, *name));
      } else if (!line.empty() && !line.ends_with("Exiting with failure status due to previous errors")) {
        errors.push_back(line);
      }
    }
  };

  int status = 0;
  try {
    Child tar(TarCreate(ca));
    // Runs until both streams have ended, not just one, as complaints may still come after the
    // listing. The wait of 100 ms bounds the delay before a cancel is noticed.
    while (tar.OutFd() >= 0 || tar.ErrFd() >= 0) {
      WaitForWork(tar, keys, 100);
      tar.ReadOut(outBuf);
      tar.ReadErr(errBuf);
      takeOutput();
      if (keys.Cancelled()) {
        cancelled = true;
        tar.Kill();
        break;
      }
      if (Clock::now() - lastDraw >= kRefresh) {
        draw(false);
        lastDraw = Clock::now();
      }
    }
    // Also reached after Kill, so the child is waited for in either case.
    status = tar.Wait();
  } catch (const std::exception& e) {
    errors.push_back(e.what());
    // Any value above 2 leads to the failure branch below; the message of the exception becomes
    // its note.
    status = 127;
  }
  // Ends a last line that came without a newline, so that TakeLines hands it over. Where nothing
  // was pending this makes an empty line, which takeOutput passes over.
  outBuf += '\n';
  errBuf += '\n';
  takeOutput();

  // Undoes both halves of the attempt, the archive and the new snapshot; the last good snapshot is
  // not touched.
  auto giveUp = [&] { medium->AbandonWrite(); ::unlink(work.c_str()); };
  if (cancelled) {
    giveUp();
    draw(true);
    return Terminated(s, "Backup", "Cancelled by the user.", {"Nothing of this drive was kept."});
  }
  // tar ends with 2 for files it could not read; anything else it
  // complained about means the archive cannot be trusted.
  if (status > 2 || (status == 2 && !errors.empty())) {
    giveUp();
    draw(true);
    std::vector<std::string> notes = {"tar failed (exit status " + std::to_string(status) + "):"};
    notes.insert(notes.end(), errors.begin(), errors.end());
    return Terminated(s, "Backup", "The back-up failed.", notes);
  }
  uint64_t written = draw(true);
  // Directories alone do not count: an archive without a single file is dropped and the byte row
  // set back to 0. The status is that of an early end, with nothingToDo telling the screen the
  // difference.
  if (files == 0) {
    giveUp();
    s.Figure(kRowBytes, "Bytes written", "0 ");
    return Terminated(s, "Backup", "",
                      {std::string("Nothing to back up on drive ") + t.letter + ":" +
                       (modified ? " no file changed since the last full back-up." : " no files.")},
                      true);
  }

  // Whether tar kept a file it could not read whole, or none of it, is not
  // known: the verification looks for such members neither way.
  for (Member& m : members)
    if (!skippedNames.empty() && skippedNames.count(UnquoteTarName(m.name))) m.type = kUncertain;
  Index index;
  index.drive = t.letter;
  index.dir = t.dir;
  index.modified = modified;
  index.set = set;
  index.date = NowText();
  index.bytes = written;
  index.files = files;
  // Moved, so the marking of uncertain members above has to be finished by now.
  index.members = std::move(members);
  if (auto err = medium->CommitWrite(index); !err.empty()) {
    giveUp();
    return Terminated(s, "Backup", "The archive cannot be kept on the cartridge.", {err});
  }
  // The snapshot is replaced only after the archive has been committed. The other way round, a
  // failed commit would make later modified back-ups leave out files that no archive holds. A
  // modified back-up discards its copy, so the next one is again measured against the last full
  // back-up.
  if (!modified) {
    if (::rename(work.c_str(), snapshot.c_str()) != 0) ::unlink(work.c_str());
  } else {
    ::unlink(work.c_str());
  }
  // Noted only on success: if the first drive of a run fails, the next one still starts the
  // cartridge from the start.
  NoteArchiveWritten(*drive, label->id);

  std::string status3 = std::string("  Drive ") + t.letter + ": backed up.";
  if (!skipped.empty()) {
    const std::string listPath = JoinDrivePath(t.dir, "SkipList.txt");
    // The new names are added to an existing list, after a newline if its last line lacks one; the
    // whole text is then written again.
    std::string text = ReadFile(listPath).value_or("");
    if (!text.empty() && text.back() != '\n') text += '\n';
    for (const auto& p : skipped) text += p + "\n";
    std::string err = WriteFile(listPath, text);
    status3 = "  Drive " + std::string(1, t.letter) + ": backed up; " + WithCommas(skipped.size()) +
              (skipped.size() == 1 ? " file" : " files") + " could not be read (see SkipList.txt)";
    int row = kRowNotes;
    // A list that could not be written is reported ahead of the names and does not change the
    // outcome: the archive is already kept.
    if (!err.empty()) s.Row(row++, "  " + Shorten(err, 76));
    for (const auto& p : skipped) {
      if (row >= kRowLast) break;
      s.Row(row++, "  skipped: " + Shorten(p, 67));
    }
  }
  s.Row(kRowStatus, Shorten(status3, 80));
  s.MoveTo(kRowLast, 1);
  s.Flush();
  // Skipped files still count as a completed back-up; the status row carries their number.
  return kExitDone;
}

// ---------------------------------------------------------------- verify

int Verify(const std::vector<std::string>& operands) {
  Screen s;
  s.Clear();
  s.Row(kRowTitle, " zob-tape   Verification");
  s.Flush();
  Target t;
  try {
    if (operands.size() != 1) throw BadInput{"verify takes a drive letter"};
    // The directory is optional here, as each archive records the one it was made from.
    t = DriveTarget(operands[0], false);
  } catch (const BadInput& bad) {
    Terminated(s, "Verify", "Bad command line: " + bad.message, {});
    std::cerr << "zob-tape: " << bad.message << "\n";
    return kExitBadInput;
  }
  std::string error;
  auto drive = ResolveDrive(error);
  if (!drive) {
    Terminated(s, "Verify", "The tape drive cannot be used.", {error});
    std::cerr << "zob-tape: " << error << "\n";
    return kExitBadInput;
  }
  auto medium = OpenMedium(*drive);
  if (std::string why = medium->NotReady(); !why.empty())
    return Terminated(s, "Verify", "No cartridge to verify.", {why});
  auto label = medium->ReadLabel();
  s.Row(kRowCartridge, " Cartridge " + Shorten(medium->CartridgeName(), 40) + "  " +
                           (label ? SetName(label->set) : std::string("(no label)")));
  auto entries = medium->Catalogue(error);
  if (!error.empty()) return Terminated(s, "Verify", "The cartridge cannot be read.", {error});
  std::vector<Entry> mine;
  std::vector<std::string> notes;
  for (auto& e : entries) {
    // An archive without a member list might belong to this drive, so it fails the verification
    // before any filtering by letter.
    if (!e.index) {
      notes.push_back("archive " + std::to_string(e.number) + " has no readable list of members");
      continue;
    }
    // Archives that ended early are left out; they do not claim to hold everything.
    if (e.index->drive == t.letter && e.index->complete) mine.push_back(e);
  }
  if (!notes.empty()) return Terminated(s, "Verify", "The cartridge is damaged.", notes);
  if (mine.empty())
    return Terminated(s, "Verify", std::string("No back-up of drive ") + t.letter + ": on this cartridge.",
                      {});
  // Without a directory for the letter, the one recorded in the last matching archive is compared.
  const std::string dir = t.dir.empty() ? mine.back().index->dir : t.dir;
  s.Row(kRowTitle, std::string(" zob-tape   Verification of drive ") + t.letter + ":  " +
                       Shorten(dir, 40));

  CancelKeys keys;
  uint64_t checkedMembers = 0, checkedBytes = 0;
  std::vector<std::string> changed;
  std::map<std::string, std::set<std::string>> differences;  // of the archive being read
  const auto start = Clock::now();
  auto lastDraw = start - kRefresh;
  auto draw = [&](const std::string& now) {
    double secs = std::chrono::duration<double>(Clock::now() - start).count();
    s.Figure(kRowBytes, "Bytes checked", WithCommas(checkedBytes) + " ");
    s.Figure(kRowFiles, "Members checked", WithCommas(checkedMembers));
    s.Figure(kRowRate, "Rate", secs > 0.2 ? Rate(static_cast<double>(checkedBytes) / secs) : "-");
    // Entries move from differences to changed once an archive has been judged, so the sum counts
    // none of them twice.
    s.Figure(kRowLeft, "Changed on disk since the back-up", WithCommas(changed.size() + differences.size()));
    s.Row(kRowNow, now.empty() ? std::string() : "  " + Shorten(now, 76));
    s.Flush();
  };

  for (size_t k = 0; k < mine.size(); ++k) {
    const Entry& e = mine[k];
    s.Row(kRowStatus, "  Verifying archive " + std::to_string(e.number) + " (" +
                          std::to_string(k + 1) + " of " + std::to_string(mine.size()) + ", " +
                          (e.index->modified ? "modified files" : "full") + ", " + e.index->date +
                          ")  (Esc cancels)");
    std::string archive = medium->PrepareRead(e.number, error);
    if (!error.empty()) return Terminated(s, "Verify", "The archive cannot be read.", {error});
    std::vector<Member> listed;
    std::vector<std::string> errors;
    // The same file may differ in several archives, and each archive is judged by its own
    // differences alone.
    differences.clear();
    std::string outBuf, errBuf, lastName;
    bool cancelled = false;
    int status = 0;
    auto take = [&] {
      for (auto& line : TakeLines(outBuf)) {
        if (auto m = ParseListingLine(line)) {
          ++checkedMembers;
          // Contents only, without header blocks, so this total is smaller than the one a back-up
          // shows.
          checkedBytes += m->size;
          lastName = m->name;
          listed.push_back(std::move(*m));
        } else if (!line.empty()) {
          // "name: Mod time differs" and the like
          size_t at = line.rfind(": ");
          // Cut at the last ": ", so a name that contains one stays whole: "./a: b: Size differs"
          // gives "./a: b" and "Size differs". A line without a separator serves as both name and
          // reason.
          if (at == std::string::npos) differences[line].insert(line);
          else differences[line.substr(0, at)].insert(line.substr(at + 2));
        }
      }
      for (auto& line : TakeLines(errBuf)) {
        if (line.empty() || line.ends_with(": Directory is new")) continue;
        // A file that is gone from the disk is a change, not damage. The text after the first
        // space drops the program name that tar puts in front.
        if (line.find("Warning: Cannot stat: ") != std::string::npos) {
          changed.push_back(line.substr(line.find(' ') + 1));
          continue;
        }
        if (line.find("Exiting with failure status due to previous errors") != std::string::npos)
          continue;
        // These lines are shown as notes if the archive fails; alone they do not decide it.
        errors.push_back(line);
      }
    };
    try {
      Child tar(TarCompare(archive, dir));
      while (tar.OutFd() >= 0 || tar.ErrFd() >= 0) {
        WaitForWork(tar, keys, 100);
        tar.ReadOut(outBuf);
        tar.ReadErr(errBuf);
        take();
        if (keys.Cancelled()) {
          cancelled = true;
          tar.Kill();
          break;
        }
        if (Clock::now() - lastDraw >= kRefresh) {
          draw(UnquoteTarName(lastName));
          lastDraw = Clock::now();
        }
      }
      status = tar.Wait();
    } catch (const std::exception& ex) {
      errors.push_back(ex.what());
      status = 127;
    }
    outBuf += '\n';
    errBuf += '\n';
    take();
    draw({});
    // Must come before the members are checked: a killed tar has listed only some of them, and the
    // rest would look missing.
    if (cancelled) return Terminated(s, "Verify", "Cancelled by the user.", {});
    std::vector<std::string> faults = CheckMembers(e.index->members, listed);
    // A file whose size and time on disk are those it was backed up with,
    // but whose bytes differ, was damaged on the cartridge.
    std::set<std::string> directories;
    // tar's listing ends a directory with a slash and its difference lines do not, so "./docs/" is
    // stored as "./docs" and "./" as ".". A directory whose contents differ has gained or lost
    // entries on disk, which is no damage.
    for (const Member& m : listed)
      if (IsDirectory(m)) directories.insert(m.name.size() > 1 && m.name.back() == '/' ? m.name.substr(0, m.name.size() - 1) : m.name);
    for (const auto& [name, why] : differences) {
      // Only "Contents differ" without a new time or size points to the cartridge. A file with
      // "Contents differ" and "Mod time differs" was edited and becomes "./a: Contents differ; Mod
      // time differs" in the list of changes.
      if (why.count("Contents differ") && !why.count("Mod time differs") && !why.count("Size differs") &&
          !directories.count(name)) {
        faults.push_back("damaged contents in the archive: " + name);
        continue;
      }
      std::string text = name + ":";
      for (const auto& w : why) text += " " + w + ";";
      // Takes off the semicolon after the last reason.
      text.pop_back();
      changed.push_back(text);
    }
    differences.clear();
    // Status 1 is tar's answer when files differ from the disk, which was sorted out above; from 2
    // on tar itself failed. The first bad archive ends the verification, and those after it are
    // not read.
    if (status >= 2 || !faults.empty()) {
      std::vector<std::string> why = {"Archive " + std::to_string(e.number) +
                                      " does not hold what was backed up:"};
      why.insert(why.end(), errors.begin(), errors.end());
      why.insert(why.end(), faults.begin(), faults.end());
      return Terminated(s, "Verify", "Verification failed: the archive is damaged.", why);
    }
  }
  s.Row(kRowStatus, "  Verified " + std::to_string(mine.size()) + " archive" +
                        (mine.size() == 1 ? "" : "s") + " of drive " + std::string(1, t.letter) +
                        ": the cartridge holds what was backed up.");
  int row = kRowNotes;
  // Changes are listed for information only; the status is still 0.
  if (!changed.empty()) {
    s.Row(row++, "  Changed on disk since the back-up (this is no fault of the cartridge):");
    for (const auto& c : changed) {
      if (row >= kRowLast) break;
      s.Row(row++, "    " + Shorten(c, 74));
    }
  }
  s.MoveTo(kRowLast, 1);
  s.Flush();
  return kExitDone;
}

// ---------------------------------------------------------------- plain commands

struct Opened {
  DriveSpec drive;
  std::unique_ptr<Medium> medium;
};

// The way in for list, restore and label, which throw instead of drawing. A missing tape therefore
// ends with status 2 here, where check, backup and verify give 1.
Opened OpenReady() {
  std::string error;
  auto drive = ResolveDrive(error);
  if (!drive) throw BadInput{error};
  Opened o{*drive, OpenMedium(*drive)};
  if (std::string why = o.medium->NotReady(); !why.empty()) throw BadInput{"no tape: " + why};
  return o;
}

int List(const std::vector<std::string>& operands) {
  if (operands.size() > 1) throw BadInput{"list takes at most an archive number"};
  Opened o = OpenReady();
  auto label = o.medium->ReadLabel();
  std::string error;
  auto entries = o.medium->Catalogue(error);
  if (!error.empty()) throw BadInput{error};
  // The strings built in the argument list live until printf has returned, so the pointers into
  // them hold for the call.
  std::printf("Cartridge %s: %s\n", o.medium->CartridgeName().c_str(),
              label ? (SetName(label->set) + ", labelled " + label->created).c_str()
                    : "blank (no label)");
  if (operands.size() == 1) {
    int n = std::atoi(operands[0].c_str());
    for (const auto& e : entries) {
      if (e.number != n) continue;
      // Asked for by number, an archive without a member list is an error; in the table below it
      // is just a row that says so.
      if (!e.index) throw BadInput{"archive " + operands[0] + " has no readable list of members"};
      for (const auto& m : e.index->members)
        std::printf("%c %15s  %s\n", m.type, WithCommas(m.size).c_str(), m.name.c_str());
      return kExitDone;
    }
    throw BadInput{"no archive " + operands[0] + " on this cartridge"};
  }
  if (entries.empty()) {
    std::printf("No archives.\n");
    return kExitDone;
  }
  std::printf("  #  Drive  Kind      Date                     Files            Bytes  Directory\n");
  for (const auto& e : entries) {
    if (!e.index) {
      std::printf("%3d  (no readable list of members)\n", e.number);
      continue;
    }
    const Index& x = *e.index;
    std::printf("%3d  %c:     %-8s  %-19s  %10s  %15s  %s%s\n", e.number, x.drive,
                x.modified ? "modified" : "full", x.date.c_str(), WithCommas(x.files).c_str(),
                WithCommas(x.bytes).c_str(), x.dir.c_str(), x.complete ? "" : "  (ended early)");
  }
  return kExitDone;
}

int Restore(const std::vector<std::string>& operands) {
  std::optional<char> onlyDrive;
  int onlyArchive = 0;
  std::string to;
  std::vector<std::string> members;
  for (size_t i = 0; i < operands.size(); ++i) {
    const std::string& a = operands[i];
    // Takes the next operand and moves the index past it, so the loop does not read the value
    // again as an option or a file name.
    auto value = [&]() -> std::string {
      if (i + 1 >= operands.size()) throw BadInput{a + " needs a value"};
      return operands[++i];
    };
    if (a == "--drive" || a == "-d") {
      std::string v = value();
      onlyDrive = ParseDriveLetter(v);
      if (!onlyDrive) throw BadInput{"not a drive letter: " + v};
    } else if (a == "--archive" || a == "-n") {
      std::string v = value();
      onlyArchive = std::atoi(v.c_str());
      // Text that is no number becomes 0 and is refused, which leaves 0 free to mean that no
      // archive was asked for.
      if (onlyArchive <= 0) throw BadInput{"not an archive number: " + v};
    } else if (a == "--to" || a == "-C") {
      to = value();
    } else if (a.starts_with("-") && a != "-") {
      throw BadInput{"unknown option of restore: " + a};
    } else {
      // Members are stored with "./" in front, so "docs/a.txt" is asked for as "./docs/a.txt".
      members.push_back(a.starts_with("./") ? a : "./" + a);
    }
  }
  Opened o = OpenReady();
  std::string error;
  auto entries = o.medium->Catalogue(error);
  if (!error.empty()) throw BadInput{error};
  // The latest complete archive of each drive, or the one asked for.
  std::map<char, Entry> chosen;
  for (const auto& e : entries) {
    if (!e.index || !e.index->complete) continue;
    if (onlyArchive && e.number != onlyArchive) continue;
    if (onlyDrive && e.index->drive != *onlyDrive) continue;
    // One archive for each letter: a later one in the catalogue, full or modified, replaces an
    // earlier one. --archive picks another.
    chosen[e.index->drive] = e;
  }
  if (chosen.empty()) throw BadInput{"nothing to restore on this cartridge"};
  int failures = 0;
  for (const auto& [letter, e] : chosen) {
    // --to comes first, then the directory set for the letter, then the one recorded in the
    // archive. With --to /tmp/r, a cartridge with C and D goes to /tmp/r/C and /tmp/r/D, a single
    // drive straight into /tmp/r.
    std::string target = to;
    if (target.empty()) {
      target = DriveDirFromEnv(letter);
      if (target.empty()) target = e.index->dir;
    } else if (chosen.size() > 1) {
      target += std::string("/") + letter;
    }
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec) throw BadInput{"cannot create " + target + ": " + ec.message()};
    std::printf("Restoring archive %d (drive %c:, %s back-up of %s) into %s\n", e.number, letter,
                e.index->modified ? "modified files" : "full", e.index->date.c_str(),
                target.c_str());
    // The line is shown before the long wait for tar, and ahead of the complaints that go to
    // stderr.
    std::fflush(stdout);
    std::string archive = o.medium->PrepareRead(e.number, error);
    if (!error.empty()) throw BadInput{error};
    Result r = RunToEnd(TarExtract(archive, target, members));
    if (!r.err.empty()) std::fputs(r.err.c_str(), stderr);
    // A failed extraction is counted and the next drive still gets its turn. An archive that
    // cannot be read or a directory that cannot be created ends the whole command.
    if (r.status != 0) {
      std::fprintf(stderr, "zob-tape: the restore of drive %c: did not complete\n", letter);
      ++failures;
    }
  }
  if (failures == 0) std::printf("Done.\n");
  return failures ? kExitEarly : kExitDone;
}

int LabelCommand(const std::vector<std::string>& operands) {
  if (operands.size() != 1) throw BadInput{"label takes a set number (1 to 8)"};
  auto set = ParseSetNumber(operands[0]);
  if (!set) throw BadInput{"not a set number: " + operands[0] + " (1 to 8)"};
  Opened o = OpenReady();
  auto old = o.medium->ReadLabel();
  // A cartridge keeps its id when it is relabelled, so the count of archives written in this run
  // still finds it. Only a blank one gets a new id.
  Label label{*set, old ? old->id : RandomId(), NowText()};
  if (auto err = o.medium->WriteLabel(label); !err.empty()) throw BadInput{err};
  std::printf("Cartridge %s is now labelled for %s%s.\n", o.medium->CartridgeName().c_str(),
              SetName(*set).c_str(),
              old ? (" (it was " + SetName(old->set) + ")").c_str() : "");
  return kExitDone;
}

// Shared by insert and eject, which move cartridges within a drive directory and so must refuse a
// tape device.
DriveSpec DirectoryDrive() {
  std::string error;
  auto drive = ResolveDrive(error);
  if (!drive) throw BadInput{error};
  if (drive->kind != DriveSpec::Directory)
    throw BadInput{"TAPE=" + drive->path + " is a tape device: load and unload cartridges by hand"};
  return *drive;
}

int Status() {
  std::string error;
  auto drive = ResolveDrive(error);
  if (!drive) throw BadInput{error};
  std::printf("Tape drive: %s (%s)\n", drive->path.c_str(),
              drive->kind == DriveSpec::Device ? "tape device" : "drive directory");
  auto medium = OpenMedium(*drive);
  std::string why = medium->NotReady();
  // An empty drive is a normal answer here, not an error: the cartridges are still listed and the
  // status is 0.
  if (!why.empty()) {
    std::printf("No tape: %s\n", why.c_str());
  } else {
    auto label = medium->ReadLabel();
    std::printf("In the drive: %s, %s\n", medium->CartridgeName().c_str(),
                label ? SetName(label->set).c_str() : "blank (no label)");
  }
  if (drive->kind == DriveSpec::Directory) {
    auto names = CartridgeNames(drive->path);
    std::printf("Cartridges:%s\n", names.empty() ? " none" : "");
    for (const auto& n : names) {
      DriveSpec d = *drive;
      auto text = ReadFile(drive->path + "/cartridges/" + n + "/label");
      auto label = text ? ParseLabel(*text) : std::nullopt;
      std::printf("  %-24s %s\n", n.c_str(), label ? SetName(label->set).c_str() : "blank");
    }
  }
  return kExitDone;
}

}  // namespace

// Goes to stdout when asked for and to stderr when no command was given.
std::string UsageText() {
  return "Usage: zob-tape COMMAND [ARGUMENTS]\n"
         "Backs drives up with GNU tar onto the tape drive named by TAPE: a tape device\n"
         "(such as /dev/nst0) or a drive directory of cartridges (default\n"
         "$HOME/.local/share/zob-tape/drive). Drive letters name directories through\n"
         "ZOB_DRIVE_C=/dir and so on, as zob sets them.\n"
         "\n"
         "Commands run by zob (one per line of a ZOB.CMD section):\n"
         "  verify DRIVE                      compare the drive's archives with the disk\n"
         "  list [N]                          the archives on the cartridge, or archive N's files\n"
         "  restore [--drive D] [--archive N] [--to DIR] [FILE...]\n"
         "                                    bring back the latest back-up of each drive\n"
         "  check                             is a cartridge in the drive? (starts a run)\n"
         "  backup [--append] [--modified] DRIVE SET\n"
         "                                    back DRIVE up to tape set SET (1 to 8)\n"
         "Cartridges:\n"
         "  insert NAME                       put cartridge NAME into the drive (a new one is\n"
         "                                    created blank)\n"
         "  eject                             take the cartridge out\n"
         "  label SET                         relabel the cartridge in the drive for SET\n"
         "  status                            the drive and its cartridges\n"
         "  --help, --version\n";
}

int Main(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::cerr << "zob-tape: no command given\n" << UsageText();
    return kExitBadInput;
  }
  const std::string& cmd = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  try {
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
      std::cout << UsageText();
      return kExitDone;
    }
    if (cmd == "--version") {
      std::cout << "zob-tape " << Version() << "\n";
      return kExitDone;
    }
    if (cmd == "check") {
      if (!rest.empty()) throw BadInput{"check takes no arguments"};
      return Check();
    }
    if (cmd == "backup") {
      bool append = false, modified = false;
      std::vector<std::string> operands;
      // The options may stand anywhere among the operands. An unknown one is kept as an operand
      // and refused by Backup, which can show the message on the screen.
      for (const auto& a : rest) {
        if (a == "--append" || a == "-a") append = true;
        else if (a == "--modified" || a == "-m") modified = true;
        else operands.push_back(a);
      }
      return Backup(append, modified, operands);
    }
    if (cmd == "verify") return Verify(rest);
    if (cmd == "list") return List(rest);
    if (cmd == "restore") return Restore(rest);
    if (cmd == "label") return LabelCommand(rest);
    if (cmd == "status") return Status();
    if (cmd == "insert") {
      if (rest.size() != 1) throw BadInput{"insert takes a cartridge name"};
      DriveSpec d = DirectoryDrive();
      if (auto err = InsertCartridge(d.path, rest[0]); !err.empty()) throw BadInput{err};
      // Only after the cartridge has gone in: a new run begins, so the next back-up without
      // --append starts from the start instead of following earlier archives.
      StartRun(d);
      std::printf("Cartridge %s is in the drive %s.\n", rest[0].c_str(), d.path.c_str());
      return kExitDone;
    }
    if (cmd == "eject") {
      if (!rest.empty()) throw BadInput{"eject takes no arguments"};
      DriveSpec d = DirectoryDrive();
      if (auto err = EjectCartridge(d.path); !err.empty()) throw BadInput{err};
      StartRun(d);
      std::printf("The drive %s is empty.\n", d.path.c_str());
      return kExitDone;
    }
    throw BadInput{"unknown command: " + cmd + " (zob-tape --help lists them)"};
  } catch (const BadInput& bad) {
    std::cerr << "zob-tape: " << bad.message << "\n";
    return kExitBadInput;
  } catch (const std::exception& e) {
    std::cerr << "zob-tape: " << e.what() << "\n";
    return kExitBadInput;
  }
}

}  // namespace zobtape
