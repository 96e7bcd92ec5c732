// zob --unattended as cron or a systemd timer starts it: no terminal (a new
// session, standard input /dev/null, output into files), the date stepped
// with libfaketime, zob-tape writing real archives onto directory cartridges
// with its changer; and the folder lock, the time limit and the report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"

// Starts the built zob without a terminal and judges it from outside, by exit code, captured
// output, history file and cartridge folders. The fixture lays out a temporary folder with two
// drives, a tape drive, a drive map and a command file; Run and RunOn build a command line and
// hand it to Detached, whose Wait returns a Finished. The code expected is the number of the set
// written, 0 for a run that failed or skipped files, and 99 when zob refuses to start. The tests
// over many nights call MakeCartridges, ZobWithSchedule, RunNights and ExpectRestoreEqualsDisk in
// that order, because each night builds on the tapes and the LastArc.dt the last one left. The
// others mostly put a hanging or scripted tape program into ZOB.CMD before they run zob.
extern char** environ;

namespace zobtest {
namespace {

namespace fs = std::filesystem;

// The order of the lines carries the meaning: title, verify, list, restore, check, full back-up,
// append, modified, modified and append. The other command files here keep the same nine places.
// The calls expected further down, "verify C" and "backup 3 C", fit %d standing for the drive
// letter and %s for the set number, so the drive comes first here and second in the fixture's
// lines.
const char* kZobTapeCommands =
    "TAPESW = zob-tape (GNU tar)\n"
    "zob-tape verify %d\n"
    "zob-tape list\n"
    "zob-tape restore\n"
    "zob-tape check\n"
    "zob-tape backup %d %s\n"
    "zob-tape backup --append %d %s\n"
    "zob-tape backup --modified %d %s\n"
    "zob-tape backup --modified --append %d %s\n";

// ZOB_SOURCE_DIR comes from the build, so the scripts are found although the programs run with the
// temporary folder as their working directory.
const std::string kFixtures = std::string(ZOB_SOURCE_DIR) + "/tests/fixtures/tape/";

// A command file whose back-up lines run the tape program that never ends.
std::string HangingCommands() {
  // The check line is "true", so the check before the back-up passes and the run gets as far as
  // the command that hangs. "unused" fills the places for list and restore, which must stay filled
  // to keep the later lines in position.
  const std::string hang = "sh " + kFixtures + "hang.sh";
  return "TAPESW   Hanging tape\n" + hang + "\nunused\nunused\ntrue\n" + hang + "\n" + hang + "\n" + hang +
         "\n" + hang + "\n";
}

// The scripted tape software of the tape-run tests (steered by mode files).
std::string FixtureCommands() {
  // All four back-up lines are the same, so calls.log shows which set and drive were asked for but
  // not whether zob picked the full, append or modified line. The tests that need that difference
  // use zob-tape instead.
  const std::string tape = "sh " + kFixtures + "tape.sh";
  return "TAPESW   Fixture Tape\n" + tape + " verify %d\nunused\nunused\n" + tape + " check\n" + tape +
         " backup %s %d\n" + tape + " backup %s %d\n" + tape + " backup %s %d\n" + tape + " backup %s %d\n";
}

// Env puts this folder first in PATH, so the bare name "zob-tape" in the command file finds the
// program just built before an installed one.
std::string TapeDir() { return fs::path(ZOB_TAPE_BINARY).parent_path().string(); }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Snapshot of a folder: relative path to contents, with a "/" after folder names so that an empty
// folder differs from an empty file. Dates, owners and modes are left out, so two trees are equal
// when names and contents are. Something that is neither a file nor a folder, such as a FIFO, does
// not appear.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = fs::relative(it->path(), root).string();
    if (it->is_regular_file())
      out[rel] = ReadFile(it->path().string());
    else if (it->is_directory())
      out[rel + "/"] = "";
  }
  return out;
}

// The report's value after "Label:".
std::string Field(const std::string& report, const std::string& label) {
  // The first line that begins with the label counts, and the colon belongs to the match: "Tape"
  // finds "Tape:" but not "Tape software:". Indented lines such as "  Drive C:" do not match
  // either.
  for (const std::string& line : Lines(report))
    if (line.starts_with(label + ":")) {
      // For a value of blanks alone find_first_not_of gives npos, and substr(npos) would throw;
      // the min turns it into the length, which yields an empty string.
      std::string v = line.substr(label.size() + 1);
      return v.substr(std::min(v.find_first_not_of(' '), v.size()));
    }
  // A missing label and an empty value both come back as "", so a test that must tell them apart
  // searches the whole report with Has.
  return {};
}

// code is the exit status, 128 plus the signal number for a program ended by a signal, or -1 when
// Wait's own limit ran out.
struct Finished {
  int code = -1;
  std::string out, err;
};

// A program started as cron starts it: its own session, no terminal,
// standard input /dev/null, output into files.
class Detached {
 public:
  // closedOutput: standard output is a pipe whose reader has gone.
  Detached(std::vector<std::string> argv, const std::vector<std::string>& env, const std::string& cwd,
           const std::string& outPrefix, bool closedOutput = false)
      : out_(outPrefix + ".out"), err_(outPrefix + ".err") {
    // Both ends are made before the fork so that each process can close its own copy of the
    // reading end.
    int pipeFds[2] = {-1, -1};
    if (closedOutput && ::pipe(pipeFds) != 0) return;
    // env's entries take the place of the same names in the environment
    std::vector<std::string> all;
    // The name is compared with its "=", so an entry "TAPE=..." in env replaces TAPE and leaves a
    // variable such as TAPES alone. Dropping the old entry matters because with two entries of one
    // name it would depend on the program which of them it sees.
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e, name = entry.substr(0, entry.find('=') + 1);
      if (std::none_of(env.begin(), env.end(), [&](const std::string& x) { return x.starts_with(name); }))
        all.push_back(entry);
    }
    for (const auto& e : env) all.push_back(e);
    // These arrays point into the strings of argv and all, which must not be changed or moved
    // until the exec. They are filled before the fork, which leaves the child little to do but
    // system calls. execvpe looks args[0] up in the test's own PATH; the PATH in envp is for what
    // the started program runs itself.
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : all) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    // The child leaves through exec or _exit on each path. A plain return or exit would run the
    // rest of the test program a second time, or flush its buffers twice.
    if (pid_ == 0) {
      ::setsid();
      // 126 here and 127 after a failed exec follow the shell's custom, so a set-up that went
      // wrong does not look like one of the codes the tests expect from zob.
      if (::chdir(cwd.c_str()) != 0) ::_exit(126);
      int in = ::open("/dev/null", O_RDONLY);
      int out = closedOutput ? pipeFds[1] : ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // Without this close the child would itself be a reader of its pipe, and its writes would be
      // stored there instead of failing with "Broken pipe".
      if (closedOutput) ::close(pipeFds[0]);
      int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      ::execvpe(args[0], args.data(), envp.data());
      ::_exit(127);
    }
    // The parent's reading end has to go for the same reason as the child's. The writing end is of
    // no use here, since the test does not read this output.
    if (closedOutput) {
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
    }
  }
  // Clean-up for a test that leaves early, for example through a failed ASSERT while the program
  // still runs. The waitpid after the kill keeps a zombie from staying behind.
  ~Detached() {
    if (pid_ > 0 && !done_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // exec keeps the process number, so when argv starts with zob this is zob's own number: the one
  // its lock message names and the one a test can signal.
  int Pid() const { return pid_; }

  // Waits for the end (the test's own time limit stops a hang); with
  // seconds, that long at most (then the program is killed: code -1).
  Finished Wait(int seconds = 0) {
    // With seconds at 0 the first waitpid blocks until the end and the loop is passed over.
    // Otherwise the program is polled 20 times a second, so Wait(2) means at most 40 polls 50 ms
    // apart. WNOHANG returns 0 while the program still runs, and that is not equal to pid_.
    int status = 0;
    bool ended = seconds == 0;
    if (ended) ::waitpid(pid_, &status, 0);
    for (int i = 0; i < seconds * 20 && !ended; ++i) {
      ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    // From here the process is reaped and its number may be given to another one; the flag stops
    // the destructor from killing that one.
    done_ = true;
    Finished f;
    // A program ended by SIGTERM (15) gives 143, as a shell would report it. A program that
    // catches the signal and exits with 143 itself looks the same here.
    f.code = !ended ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The files are read after the process has ended, so what it wrote is complete. The next
    // Detached with the same prefix empties them, which is why a test keeps the strings.
    f.out = ReadFile(out_);
    f.err = ReadFile(err_);
    return f;
  }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
  bool done_ = false;
};

// The result is in local time, and tm_isdst at -1 lets mktime work out whether summer time holds
// on that day. With 0 a date in summer could come out an hour off, enough to upset the order of
// the 01:00 change and the 02:00 run.
std::time_t LocalTime(const std::string& date, int hour) {
  std::tm tm{};
  ::strptime(date.c_str(), "%Y-%m-%d", &tm);
  tm.tm_hour = hour;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// MM-DD-YYYY of YYYY-MM-DD.
std::string RecordDate(const std::string& date) {
  // Cuts by position, so month and day need two digits: "2027-03-09" becomes "03-09-2027".
  return date.substr(5, 2) + "-" + date.substr(8, 2) + "-" + date.substr(0, 4);
}

// Each test gets a fresh folder that is the working directory of zob as well as the place of
// ZOB.CMD, drives.map and LastArc.dt. Tests change the set-up by overwriting those files before
// they start a run.
class Unattended : public ::testing::Test {
 protected:
  // The dates are set last, since writing a file stamps it with the real time. Against the faked
  // nights of 2027 such a stamp could make an untouched file look changed, or a changed one look
  // old.
  void SetUp() override {
    dir = MakeTempDir("zob-unattended");
    c = dir + "/drives/c";
    d = dir + "/drives/d";
    tape = dir + "/tape";
    fs::create_directories(tape);  // zob-tape does not make a missing drive folder
    fs::create_directories(c + "/letters");
    fs::create_directories(d + "/photos");
    for (int i = 0; i < 5; ++i)
      WriteFile(c + "/letters/letter" + std::to_string(i) + ".txt", "Letter " + std::to_string(i) + "\n");
    WriteFile(d + "/photos/picture.raw", std::string(70000, 'p'));
    WriteFile(dir + "/drives.map", "C: drives/c\nD: drives/d\n");
    WriteFile(dir + "/ZOB.CMD", kZobTapeCommands);
    // Files that existed before the first run: older than any faked date.
    for (const auto& f : fs::recursive_directory_iterator(dir + "/drives"))
      Touch(f.path().string(), "2027-01-01", 0);
  }
  void TearDown() override { fs::remove_all(dir); }

  // FAKETIME_DONT_FAKE_MONOTONIC leaves the monotonic clock real, so that waiting and time limits
  // measured by it run on as usual while the date is faked. PATH keeps the old folders behind the
  // built zob-tape, because the command lines also need sh and tar.
  std::vector<std::string> Env() const {
    const char* path = std::getenv("PATH");
    return {"TAPE=" + tape,       "ZOB_DRIVES=" + dir + "/drives.map",
            "ZOB_TAPE_CHANGER=1", "FAKETIME_DONT_FAKE_MONOTONIC=1",
            "ZOB_QUIET=1",        "PATH=" + TapeDir() + ":" + (path ? path : "/usr/bin:/bin")};
  }

  // Sets the access and the modification time together, to the whole second.
  void Touch(const std::string& path, const std::string& date, int hour) {
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = LocalTime(date, hour);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }

  // A copy of zob whose stored set-up has the schedule (0 daily, 1 weekly,
  // 2 monthly).
  std::string ZobWithSchedule(int schedule) {
    // The schedule is part of the program file itself, so a test picks one by changing a byte in a
    // copy. ZOB_BINARY is left as built for the other tests.
    std::string exe = ReadFile(ZOB_BINARY);
    const std::string marker = std::string("~zobCfg~") + "$%$%$%$%$%$%$%$%$%$%$%$%$%$%$%";
    size_t at = exe.find(marker);
    // EXPECT rather than ASSERT, because an ASSERT needs a function that returns void.
    EXPECT_NE(at, std::string::npos);
    // One character is overwritten in place, the one 41 bytes on from the marker's first byte: '1'
    // for weekly. The file keeps its length, so nothing else in the executable moves.
    exe[at + 41] = static_cast<char>('0' + schedule);
    fs::create_directories(dir + "/bin");
    std::string path = dir + "/bin/zob-" + std::to_string(schedule);
    WriteFile(path, exe, 0755);
    return path;
  }

  // Runs zob-tape by hand, outside zob, with the same drive folder and changer setting. Its own
  // output prefix keeps the last zob.out and zob.err intact.
  Finished Tape(std::vector<std::string> args) {
    args.insert(args.begin(), ZOB_TAPE_BINARY);
    return Detached(args, Env(), dir, dir + "/tape-cmd").Wait();
  }

  // Labels follow the order of insertion, because "label" acts on the cartridge in the drive. Set
  // 1 is put back at the end, so the first night finds its tape loaded and later sets have to be
  // fetched by the changer. A failed ASSERT in a helper like this one leaves the helper, while the
  // test that called it goes on.
  void MakeCartridges(int sets) {
    for (int n = 1; n <= sets; ++n) {
      ASSERT_EQ(Tape({"insert", "set-" + std::to_string(n)}).code, 0);
      ASSERT_EQ(Tape({"label", std::to_string(n)}).code, 0);
    }
    ASSERT_EQ(Tape({"insert", "set-1"}).code, 0);
  }

  // zob --unattended on a faked date at 02:00, as a nightly timer runs it.
  Finished RunOn(const std::string& zob, const std::string& date, std::vector<std::string> args) {
    // faketime takes the date first and then the command to run under it. Use this where the
    // result depends on the day; Run keeps the real clock, and its tests compare with Today().
    std::vector<std::string> argv = {"faketime", date + " 02:00:00", zob, "--unattended"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Detached(argv, Env(), dir, dir + "/zob").Wait();
  }

  Finished Run(const std::string& zob, std::vector<std::string> args) {
    args.insert(args.begin(), {zob, "--unattended"});
    return Detached(args, Env(), dir, dir + "/zob").Wait();
  }

  // A change on drive C made on the evening before the night's run.
  void ChangeDriveC(const std::string& date) {
    // The file grows by a line each night, so the copies on tape differ and a restore that ends on
    // an older one is noticed. Its time is set to 01:00 of the run's date, an hour before RunOn's
    // 02:00: newer than the previous night's back-up and not in the future.
    const std::string path = c + "/letters/diary.txt";
    std::string text = fs::exists(path) ? ReadFile(path) : "";
    WriteFile(path, text + "entry of " + date + "\n");
    Touch(path, date, 1);
  }

  // Looks at the cartridge's folder directly instead of asking zob-tape, so a wrong listing cannot
  // hide a missing or extra archive. Files with other endings are not counted.
  int Archives(int set) const {
    const std::string cart = tape + "/cartridges/set-" + std::to_string(set);
    int n = 0;
    for (const auto& f : fs::directory_iterator(cart))
      if (f.path().extension() == ".tar") ++n;
    return n;
  }

  // Eight records are expected: positions 0 to 6 are sets 1 to 7, and position 7 is the Modified
  // Files tape. The tests find plain records after a run that recorded nothing and records in
  // double quotes after one that did.
  std::vector<std::string> History() const { return Lines(ReadFile(dir + "/LastArc.dt")); }

  // Every archive of the cartridge in the drive, in tape order, into
  // restored/<drive>: a full back-up and the modified files after it.
  void RestoreEverything() {
    // Reads the cartridge left in the drive, which is the one the last night wrote. Later archives
    // are unpacked over earlier ones, so a modified file replaces the copy from the full back-up.
    Finished list = Tape({"list"});
    ASSERT_EQ(list.code, 0) << list.out << list.err;
    // Picks archive number, drive letter and kind out of a listing row; headings and other lines
    // do not match and are passed over.
    std::regex row(R"(^\s+(\d+)\s+([A-Z]):\s+(full|modified))");
    int restored = 0;
    for (const std::string& line : Lines(list.out)) {
      std::smatch m;
      if (!std::regex_search(line, m, row)) continue;
      Finished r = Tape({"restore", "--archive", m[1], "--to", dir + "/restored/" + m[2].str()});
      ASSERT_EQ(r.code, 0) << r.out << r.err;
      ++restored;
    }
    // Guards against a changed listing format, where no row would match and the loop would end
    // without restoring anything.
    EXPECT_GT(restored, 0) << list.out;
  }

  // What one run is expected to do. RunNights starts zob for each entry, so a night without a run
  // is simply left out of the list, as 8 March is in the weekly test.
  struct Day {
    std::string date;  // YYYY-MM-DD, or "" for a night the machine was off
    bool full;         // a full back-up, else modified files on the same tape
    int set;           // the set written, and the exit code
    bool verified;     // the record's mark: verified
  };

  // Runs the nights in order and checks each one: the kind, the reason, the
  // cartridge, the history and the exit code.
  void RunNights(const std::string& zob, int sets, const std::vector<Day>& nights,
                 const std::vector<std::string>& missedReasonDates = {}) {
    // The number of archives expected on each set, carried from night to night because a modified
    // back-up adds to what the tape already holds.
    std::map<int, int> archives;
    for (const Day& n : nights) {
      ChangeDriveC(n.date);
      Finished f = RunOn(zob, n.date, {std::to_string(sets), "/NCD"});
      SCOPED_TRACE(n.date + "\n" + f.out + f.err);
      EXPECT_EQ(f.code, n.set);
      EXPECT_EQ(Field(f.out, "Back-up"),
                n.full ? "Full back-up" : "Modified files, appended to the same tape");
      EXPECT_TRUE(Has(Field(f.out, "Tape"), "Set " + std::to_string(n.set) + ", ")) << Field(f.out, "Tape");
      const bool missed =
          std::find(missedReasonDates.begin(), missedReasonDates.end(), n.date) != missedReasonDates.end();
      // Checked in both directions: the reason must appear on the dates listed and must be absent
      // on the others.
      EXPECT_EQ(Has(Field(f.out, "Why"), "was missed"), missed) << Field(f.out, "Why");
      // Full: the cartridge starts afresh with both drives; modified: drive
      // C's changes follow what it holds.
      archives[n.set] = n.full ? 2 : archives[n.set] + 1;
      // Drive D does not change after the set-up, so a modified night adds one archive, for C. In
      // the weekly test set 1 goes from 2 on Monday to 8 after six modified nights; an overwritten
      // tape or an archive for D would break the count.
      EXPECT_EQ(Archives(n.set), archives[n.set]);
      // slot names the cartridge in the drive, which shows that the changer brought the set this
      // night needed.
      EXPECT_EQ(Lines(ReadFile(tape + "/slot")), std::vector<std::string>{"set-" + std::to_string(n.set)});
      const std::vector<std::string> h = History();
      // ASSERT, because the lines below index into the records.
      ASSERT_EQ(h.size(), 8u);
      EXPECT_EQ(h[static_cast<size_t>(n.set - 1)],
                "\"" + RecordDate(n.date) + (n.verified ? "+" : "*") + "\"");
      // "*" and "+" mark the set written last, so no other record may carry one. When the next set
      // is written, the old record changes its mark, as the "X" in the weekly test shows.
      for (int i = 0; i < 7; ++i) {
        if (i == n.set - 1) continue;
        EXPECT_EQ(h[static_cast<size_t>(i)].find_first_of("*+"), std::string::npos)
            << h[static_cast<size_t>(i)];
      }
      EXPECT_EQ(h[7], "\"Never      \"") << "the Modified Files tape is not used";
      // A modified night can keep a "+" that the full back-up earned, but no verification runs
      // then, so the report must not claim one.
      EXPECT_EQ(Has(Field(f.out, "Verification"), "verified: recorded as verified"), n.full && n.verified);
    }
  }

  // One cartridge must be enough to rebuild both drives: the last full back-up plus the modified
  // files behind it. Comparing whole trees finds missing, extra and outdated files alike.
  void ExpectRestoreEqualsDisk() {
    RestoreEverything();
    EXPECT_EQ(Tree(dir + "/restored/C"), Tree(c));
    EXPECT_EQ(Tree(dir + "/restored/D"), Tree(d));
  }

  std::string dir, c, d, tape;
};

// Night 14 writes set 2, since (14 - 1) % 3 + 1 = 2, so the restore at the end reads that
// cartridge.
TEST_F(Unattended, DailyScheduleMakesAFullBackUpEveryNightAndVerifiesInRotation) {
  MakeCartridges(3);
  const std::string zob = ZobWithSchedule(0);
  std::vector<Day> nights;
  // Three sets: 1, 2, 3, 1, ...; set 3 first verified on the third night,
  // then one set back every second night (sets 2, 1, 3, 2, 1).
  const std::vector<int> verifiedNights = {3, 5, 7, 9, 11, 13};
  for (int i = 1; i <= 14; ++i) {
    char date[16];
    std::snprintf(date, sizeof date, "2027-03-%02d", i);
    const bool verified = std::find(verifiedNights.begin(), verifiedNights.end(), i) != verifiedNights.end();
    nights.push_back({date, true, (i - 1) % 3 + 1, verified});
  }
  RunNights(zob, 3, nights);
  ExpectRestoreEqualsDisk();
}

TEST_F(Unattended, WeeklyScheduleAppendsModifiedFilesToMondaysTapeAndAMissedMondayMovesTheFullOne) {
  MakeCartridges(2);
  const std::string zob = ZobWithSchedule(1);
  std::vector<Day> nights;
  // Week 1 from Monday 1 March on set 1; Monday 8 March the machine was
  // off, so Tuesday's run is the full one, on set 2, which is due for
  // verification; its mark stays through the week's modified back-ups.
  nights.push_back({"2027-03-01", true, 1, false});
  // The "0" in the text is enough for days 2 to 7; the second loop starts at 10 and needs none.
  for (int i = 2; i <= 7; ++i) nights.push_back({"2027-03-0" + std::to_string(i), false, 1, false});
  nights.push_back({"2027-03-09", true, 2, true});
  for (int i = 10; i <= 14; ++i) nights.push_back({"2027-03-" + std::to_string(i), false, 2, true});
  // 9 March alone may give the missed day as its reason. The full back-up of 1 March fell on its
  // proper Monday, and the runs after the 9th find this week's full one done.
  RunNights(zob, 2, nights, {"2027-03-09"});
  // Set 1 keeps the date of its last modified back-up, Sunday 7 March, not that of the full one on
  // the 1st. The "X" shows that another set has been written since.
  EXPECT_EQ(History()[0], "\"03-07-2027X\"");
  ExpectRestoreEqualsDisk();
}

TEST_F(Unattended, MonthlyScheduleMakesTheFullBackUpOnTheFirst) {
  MakeCartridges(2);
  const std::string zob = ZobWithSchedule(2);
  std::vector<Day> nights;
  // A new history on 29 March: no full back-up this month yet, so that run
  // is full; 1 April starts the new month's tape.
  nights.push_back({"2027-03-29", true, 1, false});
  nights.push_back({"2027-03-30", false, 1, false});
  nights.push_back({"2027-03-31", false, 1, false});
  nights.push_back({"2027-04-01", true, 2, true});
  // Ten modified nights follow the full back-up, so set 2 ends with 2 + 10 = 12 archives, all of
  // which the restore has to go through.
  for (int i = 2; i <= 11; ++i) {
    char date[16];
    std::snprintf(date, sizeof date, "2027-04-%02d", i);
    nights.push_back({date, false, 2, true});
  }
  // The 29 March run makes up for the full back-up that was due on the 1st, so its reason is a
  // missed day. The one on 1 April is on time and must not say so.
  RunNights(zob, 2, nights, {"2027-03-29"});
  ExpectRestoreEqualsDisk();
}

TEST_F(Unattended, ReportOfAGoodRunSaysWhatWasDoneAndTheLogKeepsEveryReport) {
  MakeCartridges(3);
  const std::string zob = ZobWithSchedule(1);
  const std::string log = dir + "/zob-report.log";
  Finished first = RunOn(zob, "2027-03-01", {"--log", log, "3", "/NCD"});
  ASSERT_EQ(first.code, 1) << first.out << first.err;
  // Each entry is searched for as a part of the report. The start time stops at "02:00:0" and the
  // total at "00:00:" because the seconds depend on how fast the run goes.
  const std::vector<std::string> expected = {
      "Spoolwise unattended back-up, Monday 03-01-2027 02:00:0",
      "Back-up:       Full back-up",
      "Why:           weekly schedule: Monday is the full back-up day",
      "Tape:          Set 1, overwritten",
      "Tape software: zob-tape (GNU tar)",
      "Drives:        C through D (2 drives)",
      "Back-up pass",
      "  Drive C:  backed up",
      "  Drive D:  backed up",
      "Verification:  not due (set 3 is next to verify)",
      "Skipped files: none",
      "Total time:    00:00:",
      "Actual rate:   ",
      "Result:        Back-up Complete",
      "History (LastArc.dt) now:",
      "  Set 1  03-01-2027  written by the last recorded run, not verified",
      "  Set 2  Never       never used",
      "  M      Never       never used",
      "Exit code:     1 (set 1 was written)",
  };
  for (const std::string& line : expected) EXPECT_TRUE(Has(first.out, line)) << line << "\n" << first.out;
  EXPECT_EQ(first.err, "");

  ChangeDriveC("2027-03-02");
  // This run gives the log as "--log=file" and the first as "--log file"; both spellings must
  // reach the same log.
  Finished second = RunOn(zob, "2027-03-02", {"--log=" + log, "3", "/NCD"});
  ASSERT_EQ(second.code, 1) << second.out;
  EXPECT_TRUE(Has(second.out, "Why:           weekly schedule: this week's full back-up is on set 1"))
      << second.out;
  EXPECT_TRUE(Has(second.out, "Tape:          Set 1, appended after this week's full back-up")) << second.out;
  EXPECT_TRUE(Has(second.out, "  Drive D:  No files to back-up.")) << second.out;
  EXPECT_TRUE(Has(second.out, "Result:        Back-up Complete (the last drive: No files to back-up.)"))
      << second.out;
  // The log holds exactly what went to standard output, with an empty line between two reports.
  EXPECT_EQ(ReadFile(log), first.out + "\n" + second.out);
}

TEST_F(Unattended, NoCartridgeIsAFailedRunWithTheTapeChecksScreen) {
  MakeCartridges(3);
  // Set 1 was left in the drive by MakeCartridges, so it has to be taken out for the check to find
  // nothing.
  ASSERT_EQ(Tape({"eject"}).code, 0);
  Finished f = Run(ZobWithSchedule(0), {"3", "/NCD"});
  EXPECT_EQ(f.code, 0) << f.out;
  EXPECT_TRUE(Has(f.out, "The tape check found no cartridge in the drive:")) << f.out;
  EXPECT_TRUE(Has(f.out, "    | No tape")) << f.out;
  EXPECT_TRUE(Has(f.out, "Result:        Back-up Cancelled: No tape in drive.")) << f.out;
  EXPECT_TRUE(Has(f.out, "(unchanged by this run)")) << f.out;
  EXPECT_TRUE(Has(f.out, "Exit code:     0 (the run failed: nothing was recorded)")) << f.out;
  // The records still lack the quotes a recorded run would give them, a sign that the failed run
  // did not rewrite them.
  for (const std::string& r : History()) EXPECT_EQ(r, "Never      ");
}

TEST_F(Unattended, TapeProgramThatWaitsForEverIsEndedByTheTimeLimit) {
  WriteFile(dir + "/ZOB.CMD", HangingCommands());
  const std::string log = dir + "/zob.log";
  Finished f = Run(ZOB_BINARY, {"--timeout", "4s", "--log", log, "/NC"});
  EXPECT_EQ(f.code, 0) << f.out << f.err;
  EXPECT_TRUE(Has(f.out, "  Drive C:  the tape command was ended by the time limit")) << f.out;
  EXPECT_TRUE(Has(f.out, "(ended by the time limit of 4s)")) << f.out;
  EXPECT_TRUE(Has(f.out, "    Last screen of the tape software:\n    | Waiting forever")) << f.out;
  EXPECT_TRUE(Has(f.out, "Result:        Back-up Cancelled: the tape command was ended by the time limit\n"))
      << f.out;
  EXPECT_EQ(ReadFile(log), f.out);
  // The hanging script leaves its process number in the working directory. A missing file gives 0,
  // and kill(0, 0) would ask about the test's own process group, hence the ASSERT below.
  const int child = std::atoi(ReadFile(dir + "/child.pid").c_str());
  ASSERT_GT(child, 0);
  bool gone = false;
  // Signal 0 sends nothing and fails once the process no longer exists. The tape program may
  // outlive zob for a moment, so it gets up to 200 x 50 ms = 10 seconds to go.
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = ::kill(child, 0) != 0;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(gone) << "the tape program was ended";
  for (const std::string& r : History()) EXPECT_EQ(r, "Never      ");
}

TEST_F(Unattended, SecondRunInTheFolderNamesTheHolderAndTouchesNothing) {
  WriteFile(dir + "/ZOB.CMD", HangingCommands());
  // Its own prefix "first" keeps the second run from emptying the output files of this one, which
  // is still going.
  Detached first({ZOB_BINARY, "--unattended", "--timeout", "5m", "/NC"}, Env(), dir, dir + "/first");
  // child.pid shows that the first run is already inside its tape program and so holds the folder.
  // Starting the second run sooner would leave it to chance which of the two gets the lock.
  for (int i = 0; i < 400 && !fs::exists(dir + "/child.pid"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_TRUE(fs::exists(dir + "/child.pid")) << "the first run's tape program started";
  const auto before = Tree(dir);
  const std::string holder =
      "another zob is running in this folder (process " + std::to_string(first.Pid()) + ")";

  Finished second = Run(ZOB_BINARY, {"--log", dir + "/second.log", "/NC"});
  EXPECT_EQ(second.code, 99);
  EXPECT_TRUE(Has(second.err, holder)) << second.err;
  EXPECT_EQ(second.out, "");
  // The harness made these two files for the second run's output. They go before the comparison,
  // so that what remains is zob's own doing.
  fs::remove(dir + "/zob.out");
  fs::remove(dir + "/zob.err");
  EXPECT_EQ(Tree(dir), before) << "nothing touched, no log written";

  Options o;
  o.cwd = dir;
  o.env = {"ZOB_DRIVES=" + dir + "/drives.map"};
  o.args = {"/NC"};
  // The program at a terminal must respect the same lock and name the same process.
  Pty interactive(o);
  EXPECT_EQ(interactive.WaitExit(), 99);
  EXPECT_TRUE(Has(interactive.Output(), holder)) << interactive.Output();

  ::kill(first.Pid(), SIGTERM);
  EXPECT_EQ(first.Wait().code, 128 + SIGTERM);
  // The tape program still hangs, so this run can do no better than 0 after its second. The point
  // is that it is not 99, which would mean the lock was still held.
  Finished third = Run(ZOB_BINARY, {"--timeout", "1s", "/NC"});
  EXPECT_EQ(third.code, 0) << "the lock went with the first run: " << third.err;
}

TEST_F(Unattended, SkippedFilesAreCountedAndTheSetIsRecordedWithExitCodeZero) {
  WriteFile(dir + "/ZOB.CMD", FixtureCommands());
  // The scripted tape program reads mode.<drive> for a back-up and vmode.<drive> for a
  // verification, so one drive can be made to fail while the others succeed.
  WriteFile(dir + "/mode.D", "skip bytes=1,000");
  Finished f = Run(ZOB_BINARY, {"3", "/DCD"});
  EXPECT_EQ(f.code, 0) << f.out;
  EXPECT_TRUE(Has(f.out, "  Drive D:  Files skipped due to SHARE")) << f.out;
  EXPECT_TRUE(Has(f.out, "Skipped files: 1, listed in " + dir + "/drives/c/SkipList.txt")) << f.out;
  EXPECT_TRUE(Has(f.out, "Exit code:     0 (files were skipped: the set was recorded")) << f.out;
  // The exit code is 0 here and also when a run fails; the history tells them apart, since a set
  // with skipped files is still recorded.
  EXPECT_EQ(History()[0], "\"" + Today() + "*\"");
}

TEST_F(Unattended, FailedVerificationInRotationIsAFailedRunAndNotRecorded) {
  WriteFile(dir + "/ZOB.CMD", FixtureCommands());
  // Set 2 written last, nothing verified: set 3 is next and due.
  const std::string never = "Never      \r\n";
  // Two used sets and six "Never" make the eight records. The lines end in CR LF, and the
  // comparison after the run is byte for byte, so even a rewrite with the same dates in another
  // form would fail.
  const std::string history =
      "03-01-2027X\r\n03-02-2027*\r\n" + never + never + never + never + never + never;
  WriteFile(dir + "/LastArc.dt", history);
  WriteFile(dir + "/vmode.C", "cancel");
  Finished f = Run(ZOB_BINARY, {"3", "/NC"});
  EXPECT_EQ(f.code, 0) << f.out;
  EXPECT_TRUE(Has(f.out, "Verification pass\n  Drive C:  Cancelled by operator.")) << f.out;
  EXPECT_TRUE(Has(f.out, "| Operator cancelled")) << "the verify run's last screen:\n" << f.out;
  EXPECT_TRUE(Has(f.out, "Verification:  set 3 failed (Cancelled by operator.): not recorded as verified"))
      << f.out;
  EXPECT_EQ(ReadFile(dir + "/LastArc.dt"), history);
  // The order matters: the tape is checked once more between the back-up and the verification.
  EXPECT_EQ(Lines(ReadFile(dir + "/calls.log")),
            (std::vector<std::string>{"check ", "backup 3 C", "check ", "verify C"}));

  // The same run verified: set 3 is recorded as verified, with no box asked.
  fs::remove(dir + "/vmode.C");
  fs::remove(dir + "/calls.log");
  // The failed run left the history as it was, so set 3 is chosen again and is still due. That
  // makes the two runs comparable, with vmode.C as the only difference.
  Finished good = Run(ZOB_BINARY, {"3", "/NC"});
  EXPECT_EQ(good.code, 3) << good.out;
  EXPECT_TRUE(Has(good.out, "Verification:  set 3 verified: recorded as verified")) << good.out;
  EXPECT_EQ(History()[2], "\"" + Today() + "+\"");
}

TEST_F(Unattended, ASetDueIsMarkedVerifiedOnlyWhenTheVerificationRan) {
  WriteFile(dir + "/ZOB.CMD", FixtureCommands());
  // Set 2 written last, nothing verified: set 3 is next and due; drive D,
  // the last, skips files, which ends the pass before the verification.
  const std::string never = "Never      \r\n";
  WriteFile(dir + "/LastArc.dt",
            "03-01-2027X\r\n03-02-2027*\r\n" + never + never + never + never + never + never);
  WriteFile(dir + "/mode.D", "skip");
  Finished f = Run(ZOB_BINARY, {"3", "/NCD"});
  EXPECT_EQ(f.code, 0) << f.out;
  // The second check still runs, but no "verify" follows it. The set is due, yet its record gets
  // "*" because nothing was compared.
  EXPECT_EQ(Lines(ReadFile(dir + "/calls.log")),
            (std::vector<std::string>{"check ", "backup 3 C", "backup 3 D", "check "}));
  EXPECT_EQ(History()[2], "\"" + Today() + "*\"");
}

TEST_F(Unattended, EveryProgramOfTheRunIsToldThatNobodyIsThere) {
  // Each command is a process of its own, so the value is appended. The three lines expected come
  // from the check, the back-up and the check after it.
  const std::string note = "echo \"$ZOB_UNATTENDED\" >> told.txt";
  WriteFile(dir + "/ZOB.CMD", "TAPESW   Noting\n" + note + "\nunused\nunused\n" + note + "\n" + note + "\n" +
                                  note + "\n" + note + "\n" + note + "\n");
  Finished f = Run(ZOB_BINARY, {"/NC"});
  EXPECT_EQ(Lines(ReadFile(dir + "/told.txt")), (std::vector<std::string>{"1", "1", "1"})) << f.out;
}

TEST_F(Unattended, TapeCommandThatWasNotFoundIsAFailedRun) {
  // The check line is "true", so the run gets past the check and fails at the back-up. sh returns
  // 127 for a command it cannot find, and that is what the report has to put into words.
  WriteFile(dir + "/ZOB.CMD",
            "TAPESW   Missing\nno-such-tape verify %d\nx\nx\ntrue\nno-such-tape backup %d\nx\nx\nx\n");
  Finished f = Run(ZOB_BINARY, {"/NCD"});
  EXPECT_EQ(f.code, 0) << f.out;
  EXPECT_TRUE(Has(f.out, "  Drive C:  the tape command was not found (exit status 127)")) << f.out;
  EXPECT_FALSE(Has(f.out, "  Drive D:")) << "the pass stops at the failed drive:\n" << f.out;
  EXPECT_TRUE(
      Has(f.out, "Result:        Back-up Cancelled: the tape command was not found (exit status 127)\n"))
      << f.out;
  EXPECT_TRUE(Has(f.out, "(unchanged by this run)")) << f.out;
  // The history file may or may not have been created; what counts is that no set in it is marked
  // as written.
  EXPECT_FALSE(fs::exists(dir + "/LastArc.dt") && Has(ReadFile(dir + "/LastArc.dt"), "*"));
}

TEST_F(Unattended, RunThatBacksUpNoDriveRecordsNothingAndSaysWhy) {
  WriteFile(dir + "/ZOB.CMD", FixtureCommands());
  // Without a drive switch the run is about drive C. Drive D is ready, but it must not be backed
  // up in C's place.
  WriteFile(dir + "/drives.map", "C: drives/missing\nD: drives/d\n");
  Finished f = Run(ZOB_BINARY, {"3"});
  EXPECT_EQ(f.code, 0) << f.out;
  EXPECT_FALSE(fs::exists(dir + "/calls.log")) << "no tape software was run";
  EXPECT_EQ(Field(f.out, "Drives"), "none (drive C: is not ready)") << f.out;
  EXPECT_TRUE(Has(f.out, "Result:        Back-up Cancelled: no drive to back up: drive C: is not ready\n"))
      << f.out;
  EXPECT_TRUE(Has(f.out, "Exit code:     0 (the run failed: nothing was recorded)")) << f.out;
  for (const std::string& r : History()) EXPECT_EQ(r, "Never      ");
}

TEST_F(Unattended, RefusedCartridgeIsReportedWithTheTapeProgramsReason) {
  // The cartridge is labelled 3 while a new history asks for set 1, and no cartridge with set 1
  // exists for the changer to fetch.
  ASSERT_EQ(Tape({"insert", "other"}).code, 0);
  ASSERT_EQ(Tape({"label", "3"}).code, 0);
  Finished f = Run(ZOB_BINARY, {"3", "/NC"});  // set 1 is wanted
  EXPECT_EQ(f.code, 0) << f.out;
  EXPECT_TRUE(Has(f.out, "  Drive C:  wrong cartridge (set 3 in the drive, set 1 wanted)")) << f.out;
  EXPECT_TRUE(
      Has(f.out, "Result:        Back-up Cancelled: wrong cartridge (set 3 in the drive, set 1 wanted)\n"))
      << f.out;
  EXPECT_FALSE(Has(f.out, "Cancelled by operator")) << f.out;
}

TEST_F(Unattended, LongOptionsCountAnywhereAndTheReportNamesEachIgnoredSwitch) {
  MakeCartridges(3);
  const std::string log = dir + "/night.log";
  // "--unattended" after the number of sets, "--log" between the switches.
  std::vector<std::string> argv = {ZOB_BINARY, "3", "/NCD", "--unattended", "/X",
                                   "--log",    log, "/Q",   "extra"};
  // Started directly, because Run would put "--unattended" in front of the other arguments.
  Finished f = Detached(argv, Env(), dir, dir + "/zob").Wait();
  ASSERT_EQ(f.code, 1) << f.out << f.err;
  EXPECT_FALSE(Has(f.err, "must be a terminal")) << f.err;
  for (const char* line :
       {"Ignored: /X\n", "Ignored: /Q\n", "Ignored: extra\n", "Drives:        C through D"})
    EXPECT_TRUE(Has(f.out, line)) << line << "\n" << f.out;
  EXPECT_FALSE(Has(f.out, "Ignored: /NCD")) << f.out;
  EXPECT_EQ(ReadFile(log), f.out);
}

TEST_F(Unattended, BadOptionsEndWithNinetyNineBeforeAnythingIsRead) {
  // The cases are a value that cannot be read, two options without their value, and an unknown
  // option. Each must stop zob before it creates a history.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--timeout", "soon"}, {"--timeout"}, {"--log"}, {"--frobnicate"}}) {
    Finished f = Run(ZOB_BINARY, args);
    EXPECT_EQ(f.code, 99) << args[0];
    EXPECT_TRUE(Has(f.err, "zob: ")) << f.err;
    EXPECT_FALSE(fs::exists(dir + "/LastArc.dt"));
  }
}

// A reader of the report that has gone (zob --unattended | true) ends
// nothing: the run is recorded, its log written and its exit code kept.
TEST_F(Unattended, AClosedOutputPipeEndsNothingAndTheLogIsWritten) {
  WriteFile(dir + "/ZOB.CMD", FixtureCommands());
  const std::string log = dir + "/run.log";
  // By default a write to a pipe without a reader ends the process with SIGPIPE, which Wait would
  // show as 128 + 13 = 141. The code 1 below shows that zob went on to its normal end.
  Finished f = Detached({ZOB_BINARY, "--unattended", "--log", log, "3", "/NC"}, Env(), dir, dir + "/zob",
                        /*closedOutput=*/true)
                   .Wait();
  EXPECT_EQ(f.code, 1) << f.err;
  EXPECT_TRUE(Has(ReadFile(log), "Exit code:     1 (set 1 was written)")) << ReadFile(log);
  EXPECT_TRUE(Has(f.err, "zob: the report was not written to standard output: Broken pipe")) << f.err;
  EXPECT_EQ(History()[0], "\"" + Today() + "*\"");
}

// The log is the user's own: made private, added to in place, and never
// written through a link or into something that is not a file.
TEST_F(Unattended, TheLogIsAppendedPrivatelyAndNeverThroughALink) {
  WriteFile(dir + "/ZOB.CMD", FixtureCommands());
  const std::string log = dir + "/run.log";
  Finished first = Run(ZOB_BINARY, {"--log", log, "3", "/NC"});
  // lstat looks at the name itself, so a log replaced by a link would show here.
  struct stat st {};
  ASSERT_EQ(::lstat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // The same inode after the second run means the file was added to; writing a new file and
  // renaming it over the old one would change the number.
  const ino_t inode = st.st_ino;
  Finished second = Run(ZOB_BINARY, {"--log", log, "3", "/NC"});
  ASSERT_EQ(::lstat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, inode) << "added to, not replaced";
  EXPECT_EQ(ReadFile(log), first.out + "\n" + second.out);

  const std::string secret = dir + "/secret.txt";
  WriteFile(secret, "root only\n", 0600);
  // One link leads to an existing file, which must keep its contents, and one to a missing file,
  // which must not be created through the link.
  for (const std::string& target : {secret, dir + "/missing.txt"}) {
    fs::remove(log);
    fs::create_symlink(target, log);
    Finished f = Run(ZOB_BINARY, {"--log", log, "3", "/NC"});
    EXPECT_TRUE(Has(f.err, "zob: the report was not added to the log: " + log + " is a link")) << f.err;
    EXPECT_TRUE(Has(f.out, "Exit code:")) << "the report still goes to standard output";
    EXPECT_TRUE(fs::is_symlink(log));
  }
  EXPECT_EQ(ReadFile(secret), "root only\n");
  EXPECT_FALSE(fs::exists(dir + "/missing.txt"));

  fs::remove(log);
  // Opening a FIFO for writing normally blocks until a reader comes, and none does here. The run
  // has to notice the kind of file and still end.
  ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
  Finished fifo = Run(ZOB_BINARY, {"--log", log, "3", "/NC"});
  EXPECT_TRUE(Has(fifo.err, log + " is not a regular file")) << fifo.err;
}

TEST_F(Unattended, ALogOfAnotherUserIsNotWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving the log to another user needs root";
  WriteFile(dir + "/ZOB.CMD", FixtureCommands());
  const std::string log = dir + "/run.log";
  // The mode lets anyone write, so the owner is the one reason left to refuse.
  WriteFile(log, "theirs\n", 0666);
  ASSERT_EQ(::chown(log.c_str(), 65534, 65534), 0);
  Finished f = Run(ZOB_BINARY, {"--log", log, "3", "/NC"});
  EXPECT_TRUE(Has(f.err, log + " belongs to another user (uid 65534)")) << f.err;
  EXPECT_EQ(ReadFile(log), "theirs\n");
}

// Running as root, zob runs the lines of ZOB.CMD through sh and backs up
// the folders the drive map names: it refuses them, and the configuration
// folder, when another user could have written them.
TEST_F(Unattended, AsRootFilesOthersCouldWriteAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  WriteFile(dir + "/ZOB.CMD", FixtureCommands());
  const std::string cmd = dir + "/ZOB.CMD", map = dir + "/drives.map", home = dir + "/home";
  // plant puts one thing wrong, and refusal is the text zob must give for it. The steps are
  // functions returning void, as the ASSERTs inside them require.
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string refusal;
  } cases[] = {
      {"a command file of another user", [&] { ASSERT_EQ(::chown(cmd.c_str(), 65534, 65534), 0); },
       "ZOB.CMD: " + cmd + " belongs to uid 65534 (its command lines run through sh)"},
      {"a command file others may write", [&] { ASSERT_EQ(::chmod(cmd.c_str(), 0666), 0); },
       "ZOB.CMD: " + cmd + " may be written by others"},
      {"a folder others may write", [&] { ASSERT_EQ(::chmod(dir.c_str(), 0777), 0); },
       "ZOB.CMD: the folder " + dir + " may be written by others"},
      {"a drive map of another user", [&] { ASSERT_EQ(::chown(map.c_str(), 65534, 65534), 0); },
       map + ": " + map + " belongs to uid 65534 (it names the folders backed up)"},
      {"a configuration folder another user made",
       [&] {
         fs::create_directories(home);
         // the other user's own home, which it can reach
         ASSERT_EQ(::chown(home.c_str(), 65534, 65534) | ::chmod(dir.c_str(), 0711), 0);
         // The folder is made by a process running as that user, so its owner is real and not set
         // afterwards. The mode 0711 above lets that process pass through the test's folder to
         // reach its home.
         const std::string mk =
             "setpriv --reuid=65534 --regid=65534 --clear-groups mkdir -p " + home + "/.config/zob";
         ASSERT_EQ(std::system(mk.c_str()), 0);
       },
       home + "/.config/zob: the folder " + home + "/.config/zob belongs to uid 65534"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Puts owners and modes back before each case, so that just the planted fault is there; one
    // left over from the case before could be refused first and hide it. The | runs all four calls
    // and gives 0 only if each succeeded.
    ASSERT_EQ(::chown(cmd.c_str(), 0, 0) | ::chmod(cmd.c_str(), 0644) | ::chmod(dir.c_str(), 0700) |
                  ::chown(map.c_str(), 0, 0),
              0);
    fs::remove_all(home);
    k.plant();
    std::vector<std::string> env = Env();
    // HOME is the case's own folder, so the real configuration of the user running the tests plays
    // no part.
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=");
    Finished f = Detached({ZOB_BINARY, "--unattended", "3", "/NC"}, env, dir, dir + "/zob").Wait();
    EXPECT_EQ(f.code, 99);
    EXPECT_TRUE(Has(f.err, "zob: running as root, zob refuses " + k.refusal)) << f.err;
    EXPECT_TRUE(Has(f.err, "Make it root's, writable by root alone.")) << f.err;
    EXPECT_FALSE(fs::exists(dir + "/calls.log")) << "no command was run";
    EXPECT_FALSE(fs::exists(dir + "/LastArc.dt"));
  }
  // The last case left the folder at 0711. With that undone, the command file's mode is the one
  // thing for the program at the terminal to refuse.
  ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);

  // The program at the terminal refuses the same way.
  ASSERT_EQ(::chmod(cmd.c_str(), 0666), 0);
  Options o;
  o.cwd = dir;
  o.env = {"ZOB_DRIVES=" + map};
  o.args = {"/NC"};
  Pty interactive(o);
  EXPECT_EQ(interactive.WaitExit(), 99);
  EXPECT_TRUE(Has(interactive.Output(), "running as root, zob refuses ZOB.CMD: " + cmd))
      << interactive.Output();
}

}  // namespace
}  // namespace zobtest
