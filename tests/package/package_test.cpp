// The Debian package as a user gets it: built once by scripts/package from a
// Release build of its own, then read with dpkg-deb, checked with lintian,
// installed into scratch roots and started from there. The set-up's save is
// tried as an unprivileged user against the root-owned installed program and
// against a personal copy, and as root against the package's file, which
// dpkg --verify then reports; the systemd service's own command runs a back-up.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

extern char** environ;

namespace zobtest {
namespace {

namespace fs = std::filesystem;

struct Ran {
  int status = -1;     // exit code, or 128 + signal
  std::string output;  // standard output and error together
};

// Runs a program found on PATH and collects what it printed.
Ran RunProgram(const std::vector<std::string>& argv) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  Ran ran;
  char buf[8192];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) ran.output.append(buf, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  if (spawned != 0) {
    ran.output = "cannot start " + argv[0];
    return ran;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ran;
}

bool OnPath(const std::string& program) {
  return RunProgram({"sh", "-c", "command -v " + program}).status == 0;
}

// The package, built once for the whole suite.
class BuiltPackage : public ::testing::Environment {
 public:
  void SetUp() override {
    out_ = MakeTempDir("zob-package");
    // The last line scripts/package prints is the package's path.
    built_ = RunProgram({std::string(ZOB_SOURCE_DIR) + "/scripts/package", "--no-deps", "--build-dir",
                         ZOB_PACKAGE_BUILD_DIR, "--out", out_, "--jobs", std::to_string(ZOB_PACKAGE_JOBS)});
    std::vector<std::string> lines = Lines(built_.output);
    if (built_.status == 0 && !lines.empty()) deb_ = lines.back();
  }
  void TearDown() override { fs::remove_all(out_); }
  static const std::string& Deb() { return deb_; }
  static const Ran& Built() { return built_; }

 private:
  std::string out_;
  static inline std::string deb_;
  static inline Ran built_;
};

const auto* const kBuiltPackage = ::testing::AddGlobalTestEnvironment(new BuiltPackage);

std::string Architecture() {
  std::string arch = RunProgram({"dpkg", "--print-architecture"}).output;
  while (!arch.empty() && arch.back() == '\n') arch.pop_back();
  return arch;
}

std::string Field(const std::string& name) {
  Ran r = RunProgram({"dpkg-deb", "-f", BuiltPackage::Deb(), name});
  while (!r.output.empty() && r.output.back() == '\n') r.output.pop_back();
  return r.output;
}

class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(BuiltPackage::Built().status, 0) << BuiltPackage::Built().output;
    ASSERT_FALSE(BuiltPackage::Deb().empty());
  }
};

TEST_F(Package, IsNamedAfterItsVersionAndArchitecture) {
  EXPECT_EQ(fs::path(BuiltPackage::Deb()).filename().string(),
            "zob_" ZOB_PACKAGE_VERSION "_" + Architecture() + ".deb");
}

TEST_F(Package, HoldsExactlyTheInstalledFilesOwnedByRoot) {
  const Ran listing = RunProgram({"dpkg-deb", "-c", BuiltPackage::Deb()});
  ASSERT_EQ(listing.status, 0) << listing.output;
  const std::set<std::string> expected = {
      "./usr/bin/zob",
      "./usr/bin/zob-tape",
      "./usr/lib/systemd/system/zob-backup.service",
      "./usr/lib/systemd/system/zob-backup.timer",
      "./usr/share/doc/zob/README.md",
      "./usr/share/doc/zob/changelog.Debian.gz",
      "./usr/share/doc/zob/copyright",
      "./usr/share/doc/zob/examples/ZOB.CMD",
      "./usr/share/man/man1/zob-tape.1.gz",
      "./usr/share/man/man1/zob.1.gz",
      "./usr/share/zob/ZOB.CMD",
  };
  std::set<std::string> files;
  for (const std::string& line : Lines(listing.output)) {
    std::istringstream in(line);
    std::string mode, owner, size, date, time, path;
    if (!(in >> mode >> owner >> size >> date >> time >> path)) continue;
    SCOPED_TRACE(line);
    EXPECT_EQ(owner, "root/root");
    if (mode[0] == 'd') {
      EXPECT_EQ(mode, "drwxr-xr-x");
      continue;
    }
    files.insert(path);
    const bool program = path.rfind("./usr/bin/", 0) == 0;
    EXPECT_EQ(mode, program ? "-rwxr-xr-x" : "-rw-r--r--");
  }
  EXPECT_EQ(files, expected);  // nothing under /etc: no unit is enabled
}

TEST_F(Package, ControlFields) {
  const Ran info = RunProgram({"dpkg-deb", "-I", BuiltPackage::Deb()});
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find(" md5sums"), std::string::npos) << info.output;
  struct Case {
    const char* field;
    std::string expected;
  };
  for (const Case& c :
       {Case{"Package", "zob"}, Case{"Version", ZOB_PACKAGE_VERSION}, Case{"Architecture", Architecture()},
        Case{"Section", "admin"}, Case{"Priority", "optional"}}) {
    EXPECT_EQ(Field(c.field), c.expected) << c.field;
  }
  EXPECT_NE(Field("Maintainer").find('@'), std::string::npos);
  // Found from the linked libraries, plus the programs zob-tape runs.
  const std::string depends = Field("Depends");
  for (const char* dependency :
       {"tar (>= ", "mt-st", "libc6 (", "libstdc++6 (", "libtinfo6 (", "libvterm0 ("}) {
    EXPECT_NE(depends.find(dependency), std::string::npos) << dependency << " in " << depends;
  }
  const std::vector<std::string> description = Lines(Field("Description"));
  ASSERT_GE(description.size(), 8u);
  EXPECT_NE(description[0].find("back-up manager"), std::string::npos) << description[0];
  EXPECT_NE(Field("Description").find(" zob-tape is the tape program"), std::string::npos);
}

TEST_F(Package, LintianFindsNoError) {
  if (!OnPath("lintian")) GTEST_SKIP() << "lintian is not installed (scripts/install-deps adds it)";
  const Ran lint = RunProgram({"lintian", BuiltPackage::Deb()});
  std::cout << "lintian " << BuiltPackage::Deb() << ":\n" << lint.output;
  for (const std::string& line : Lines(lint.output)) EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
  EXPECT_EQ(lint.status, 0) << lint.output;
}

// A scratch root with the package unpacked (dpkg -x: works for any user).
class Unpacked : public Package {
 protected:
  void SetUp() override {
    Package::SetUp();
    root = MakeTempDir("zob-unpacked");
    const Ran x = RunProgram({"dpkg", "-x", BuiltPackage::Deb(), root});
    ASSERT_EQ(x.status, 0) << x.output;
  }
  void TearDown() override { fs::remove_all(root); }
  std::string root;
};

TEST_F(Unpacked, ProgramsStartFromTheInstalledTree) {
  const Ran version = RunProgram({root + "/usr/bin/zob", "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "Spoolwise 1.4\n");
  const Ran help = RunProgram({root + "/usr/bin/zob-tape", "--help"});
  EXPECT_EQ(help.status, 0) << help.output;
  EXPECT_EQ(help.output.rfind("Usage: zob-tape COMMAND", 0), 0u) << help.output;
}

TEST_F(Unpacked, CompressedFilesHoldTheirSources) {
  struct Case {
    const char* installed;
    const char* source;
  };
  const std::string man = ZOB_MAN_DIR, source = ZOB_SOURCE_DIR;
  for (const Case& c : {Case{"/usr/share/man/man1/zob.1.gz", "zob.1"},
                        Case{"/usr/share/man/man1/zob-tape.1.gz", "zob-tape.1"},
                        Case{"/usr/share/doc/zob/changelog.Debian.gz", ""}}) {
    const Ran unzipped = RunProgram({"gzip", "-dc", root + c.installed});
    EXPECT_EQ(unzipped.status, 0) << c.installed;
    // The manual pages as the build fills in their headings.
    const std::string want =
        *c.source ? ReadFile(man + "/" + c.source) : ReadFile(source + "/dist/debian/changelog");
    EXPECT_TRUE(unzipped.output == want) << c.installed;
  }
  EXPECT_EQ(ReadFile(root + "/usr/share/zob/ZOB.CMD"),
            ReadFile(std::string(ZOB_SOURCE_DIR) + "/demo/ZOB.CMD"));
}

TEST_F(Unpacked, SystemdUnitsRunTheInstalledProgram) {
  const std::string units = root + "/usr/lib/systemd/system/";
  const std::string service = ReadFile(units + "zob-backup.service");
  EXPECT_NE(service.find("\nType=oneshot\n"), std::string::npos);
  EXPECT_NE(service.find("/usr/bin/zob --unattended"), std::string::npos);
  EXPECT_NE(service.find("\nWorkingDirectory=/var/lib/zob\n"), std::string::npos);
  const std::string timer = ReadFile(units + "zob-backup.timer");
  EXPECT_NE(timer.find("\nOnCalendar=daily\n"), std::string::npos);
  EXPECT_NE(timer.find("\nPersistent=true\n"), std::string::npos);
  if (!OnPath("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  const Ran verify = RunProgram(
      {"systemd-analyze", "verify", "--man=no", units + "zob-backup.service", units + "zob-backup.timer"});
  EXPECT_EQ(verify.status, 0) << verify.output;
}

// The service runs as root every night: what it writes is private, the
// system outside its state and cartridge folders read-only to it, and no
// start runs for ever.
TEST_F(Unpacked, TheServiceIsConfinedToWhatABackUpNeeds) {
  const std::string unit = root + "/usr/lib/systemd/system/zob-backup.service";
  const std::string service = ReadFile(unit);
  for (const char* line :
       {"\nUMask=0077\n", "\nPrivateTmp=yes\n", "\nNoNewPrivileges=yes\n", "\nProtectSystem=strict\n",
        "\nReadWritePaths=/var/lib/zob /var/lib/zob-tape -/srv/cartridges\n", "\nProtectHome=read-only\n",
        "\nTimeoutStartSec=20h\n"})
    EXPECT_NE(service.find(line), std::string::npos) << line;
  if (!OnPath("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  const Ran rated = RunProgram({"systemd-analyze", "security", "--offline=yes", "--no-pager", unit});
  if (rated.output.find("Overall exposure level") == std::string::npos)
    GTEST_SKIP() << "this systemd-analyze cannot rate a unit file: " << rated.output;
  const size_t at = rated.output.find("Overall exposure level");
  const std::string verdict = rated.output.substr(at, rated.output.find('\n', at) - at);
  // systemd's scale: up to 4.9 is "OK", 9.6 was "UNSAFE".
  const size_t colon = verdict.find(": ");
  ASSERT_NE(colon, std::string::npos) << verdict;
  EXPECT_LT(std::stod(verdict.substr(colon + 2)), 5.0) << verdict;
}

// The shell command of the service's ExecStart as systemd hands it to the
// shell ("$$" is systemd's "$"), with the program taken from the scratch root.
std::string ServiceCommand(const std::string& service, const std::string& root) {
  const std::string start = "\nExecStart=/bin/sh -c '";
  const size_t at = service.find(start);
  if (at == std::string::npos) return {};
  const size_t from = at + start.size();
  std::string command = service.substr(from, service.find("'\n", from) - from);
  for (size_t p = 0; (p = command.find("$$", p)) != std::string::npos; ++p) command.erase(p, 1);
  const std::string program = "/usr/bin/zob ";
  if (const size_t p = command.find(program); p != std::string::npos)
    command.replace(p, program.size(), root + program);
  return command;
}

// The service's command in a folder like /var/lib/zob, with the packaged
// example ZOB.CMD and zob-tape on a drive directory of cartridges: a back-up
// that completes is a unit that succeeds, one that finds no tape a unit that
// fails (zob itself ends with 0 then).
TEST_F(Unpacked, TheServiceSucceedsOnlyWhenTheBackUpCompletes) {
  struct Case {
    const char* name;
    bool cartridgeInDrive;
    int unitStatus;
  };
  const std::string command =
      ServiceCommand(ReadFile(root + "/usr/lib/systemd/system/zob-backup.service"), root);
  ASSERT_NE(command.find("--unattended"), std::string::npos) << command;
  for (const Case& c : {Case{"completed", true, 0}, Case{"no tape", false, 1}}) {
    SCOPED_TRACE(c.name);
    const std::string state = root + "/state-" + (c.cartridgeInDrive ? "a" : "b");
    fs::create_directories(state + "/tape");
    fs::create_directories(state + "/c/letters");
    WriteFile(state + "/c/letters/letter.txt", "Dear reader\n");
    WriteFile(state + "/ZOB.DRV", "C: c\n");
    fs::copy_file(root + "/usr/share/zob/ZOB.CMD", state + "/ZOB.CMD");
    const std::string env = "cd " + state + " && export TAPE=" + state +
                            "/tape ZOB_TAPE_CHANGER=1 PATH=" + root + "/usr/bin:$PATH && ";
    for (int set = 1; set <= 7 && c.cartridgeInDrive; ++set) {
      const std::string n = std::to_string(set);
      ASSERT_EQ(RunProgram({"sh", "-c", env + "zob-tape insert set-" + n + " && zob-tape label " + n}).status,
                0);
    }
    const Ran run = RunProgram({"sh", "-c", env + command});
    EXPECT_EQ(run.status, c.unitStatus) << run.output;
    const std::string history = ReadFile(state + "/LastArc.dt");
    EXPECT_EQ(history.find(Today()) != std::string::npos, c.cartridgeInDrive) << history;
  }
}

// ---------------------------------------------------------------------------
// The set-up's save against the installed program.

const std::string kDown = "\x1b[B";
// An owner for the scratch files that no account on the machine has.
constexpr uid_t kScratchUser = 64917;

// The package installed into a scratch root with dpkg (so dpkg --verify can
// check it), and a working folder with a command file of three sections.
class Installed : public Package {
 protected:
  void SetUp() override {
    Package::SetUp();
    if (::geteuid() != 0)
      GTEST_SKIP() << "needs root: dpkg --root installs as root, and only root can start zob as "
                      "another user";
    base = MakeTempDir("zob-installed");
    ::chmod(base.c_str(), 0755);
    root = base + "/root";
    work = base + "/work";
    home = base + "/home";
    fs::create_directories(root + "/var/lib/dpkg/info");
    fs::create_directories(root + "/var/lib/dpkg/updates");
    WriteFile(root + "/var/lib/dpkg/status", "");
    const Ran install =
        RunProgram({"dpkg", "--root=" + root, "--force-depends", "--install", BuiltPackage::Deb()});
    ASSERT_EQ(install.status, 0) << install.output;
    program = root + "/usr/bin/zob";
    packaged = ReadFile(program);
    fs::create_directories(work + "/c");
    fs::create_directories(home);
    std::string commands;
    for (const char* name : {"Alpha Tape", "Beta Backup", "Gamma"}) {
      commands += std::string("TAPESW   ") + name + "\r\n";
      for (int line = 1; line <= 8; ++line) commands += "echo line " + std::to_string(line) + "\r\n";
    }
    WriteFile(work + "/ZOB.CMD", commands);
    WriteFile(work + "/drives.map", "C: c\n");
    for (const std::string& dir : {work, work + "/c", home})
      ASSERT_EQ(::chown(dir.c_str(), kScratchUser, kScratchUser), 0) << dir;
  }
  void TearDown() override {
    if (!base.empty()) fs::remove_all(base);
  }

  // zob started by name through PATH, as the given user (root: as is).
  Options AsUser(bool scratchUser, const std::string& path) {
    Options o;
    o.cwd = work;
    o.env = {"PATH=" + path, "HOME=" + home, "ZOB_DRIVES=" + work + "/drives.map"};
    if (scratchUser) {
      o.binary = "/usr/bin/setpriv";
      o.args = {"--reuid=" + std::to_string(kScratchUser), "--regid=" + std::to_string(kScratchUser),
                "--clear-groups", "--", "zob"};
    } else {
      o.binary = "/bin/sh";
      o.args = {"-c", "exec zob"};
    }
    return o;
  }
  // Opens the set-up and leaves it through every item with Enter, choosing
  // the second tape program and four tape sets: a save.
  void SaveSetup(Pty& pty) {
    ASSERT_TRUE(pty.WaitForTextAt(2, 33, "Cancel")) << pty.ScreenText();
    ASSERT_TRUE(pty.WaitForText("Tape Window")) << pty.ScreenText();
    pty.Settle();
    pty.Send("s");
    ASSERT_TRUE(pty.WaitForText("ZOB Set-up")) << pty.ScreenText();
    pty.Settle();
    pty.Send(kDown + "\r");
    ASSERT_TRUE(pty.WaitForText("Type of Tape Used")) << pty.ScreenText();
    pty.Settle();
    pty.Send("\r");
    pty.Settle();
    pty.Send("4\r");
    ASSERT_TRUE(pty.WaitForText("Back-up Schedule")) << pty.ScreenText();
    pty.Settle();
    pty.Send("\r");
  }
  void EndAtMainScreen(Pty& pty) {
    ASSERT_TRUE(pty.WaitForTextAt(20, 66, "Beta Backup")) << pty.ScreenText();
    pty.Settle();
    pty.Send("\x1b");
    EXPECT_EQ(pty.WaitExit(), 99);
  }
  static std::string Values(const std::string& file) {
    const std::string bytes = ReadFile(file);
    const size_t at = bytes.find("~zobCfg~");
    return at == std::string::npos ? std::string() : bytes.substr(at + 38, 5);
  }

  std::string base, root, work, home, program, packaged;
};

TEST_F(Installed, AUsersSaveIntoTheRootOwnedProgramFailsWithANote) {
  Pty pty(AsUser(true, root + "/usr/bin:/usr/bin:/bin"));
  SaveSetup(pty);
  ASSERT_TRUE(pty.WaitForText("Set-up not saved.")) << pty.ScreenText();
  // the note names the file and the reason (the words wrap in the box)
  EXPECT_NE(pty.ScreenText().find("/usr/bin/zob: Permission"), std::string::npos) << pty.ScreenText();
  pty.Settle();
  pty.Send("\r");
  EndAtMainScreen(pty);  // the new values hold for this run
  EXPECT_TRUE(ReadFile(program) == packaged);
  for (const auto& entry : fs::directory_iterator(root + "/usr/bin"))
    EXPECT_TRUE(entry.path() == program || entry.path() == root + "/usr/bin/zob-tape")
        << "left behind: " << entry.path();
}

TEST_F(Installed, APersonalCopyAheadOnThePathIsTheOneSaved) {
  const std::string personal = home + "/.local/bin/zob";
  fs::create_directories(home + "/.local/bin");
  fs::copy_file(program, personal);
  for (const std::string& p : {home + "/.local", home + "/.local/bin", personal})
    ASSERT_EQ(::chown(p.c_str(), kScratchUser, kScratchUser), 0) << p;
  {
    Pty pty(AsUser(true, home + "/.local/bin:" + root + "/usr/bin:/usr/bin:/bin"));
    SaveSetup(pty);
    EndAtMainScreen(pty);
  }
  EXPECT_EQ(Values(personal), "31902");  // the tape type list opened on the current 19
  EXPECT_TRUE(ReadFile(program) == packaged);
  const Ran verify = RunProgram({"dpkg", "--root=" + root, "--verify", "zob"});
  EXPECT_EQ(verify.status, 0) << verify.output;
  EXPECT_EQ(verify.output, "");
}

TEST_F(Installed, DpkgVerifyReportsTheProgramARootSaveChanged) {
  // Root runs zob only in a folder of its own (another user's could hold
  // any ZOB.CMD).
  for (const std::string& dir : {work, work + "/c", home}) ASSERT_EQ(::chown(dir.c_str(), 0, 0), 0) << dir;
  {
    Pty pty(AsUser(false, root + "/usr/bin:/usr/bin:/bin"));
    SaveSetup(pty);
    EndAtMainScreen(pty);
  }
  EXPECT_EQ(Values(program), "31902");
  struct stat st {};
  ASSERT_EQ(::stat(program.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(st.st_uid, 0u);
  const Ran verify = RunProgram({"dpkg", "--root=" + root, "--verify", "zob"});
  EXPECT_EQ(verify.output, "??5??????   /usr/bin/zob\n");  // the checksum differs
}

}  // namespace
}  // namespace zobtest
