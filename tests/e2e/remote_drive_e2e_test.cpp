// Remote drives over OpenSSH, against a server of the suite's own
// (e2e/ssh_server.h): zob-tape backs up, verifies and restores a folder of
// the far side that it never sees on its own disk.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <string>

#include "e2e/harness.h"
#include "e2e/ssh_server.h"
#include "e2e/tape_drive.h"
#include "e2e/zob_tape_fixture.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

#define SKIP_WITHOUT_SERVER(server) \
  if (!(server).Ready()) GTEST_SKIP() << "no test sshd: " << (server).Problem()

// The server the other tests stand on: its client gets in, sees the far
// side's files where the server's sessions see them, and is refused once
// the host key changes.
TEST(SshServerFixture, LetsItsOwnClientInAndRefusesAChangedHostKey) {
  SshServer server;
  SKIP_WITHOUT_SERVER(server);
  WriteFile(server.FarSide() + "/far.txt", "on the far side\n");
  std::string out;
  EXPECT_EQ(server.Run("cat " + server.FarView() + "/far.txt", &out), 0) << out;
  EXPECT_EQ(out, "on the far side\n");
  if (server.SeparateView()) {
    EXPECT_FALSE(std::filesystem::exists(server.FarView() + "/far.txt"));
  }

  ASSERT_TRUE(server.ChangeHostKey()) << server.Problem();
  EXPECT_EQ(server.Run("true", &out), 255);
  EXPECT_NE(out.find("Host key verification failed"), std::string::npos) << out;
}

// Drive E: is a folder of the far side whose name has a blank and a quote
// in it, as have some of its files.
class RemoteDrive : public ZobTape {
 public:
  void SetUp() override {
    ZobTape::SetUp();
    if (!server.Ready()) GTEST_SKIP() << "no test sshd: " << server.Problem();
    far = server.FarSide() + "/far data's";
    fs::create_directories(far + "/docs");
    fs::create_directories(far + "/empty folder");
    WriteFile(far + "/docs/report.txt", "the report\n");
    WriteFile(far + "/docs/it's $HOME; `id`.txt", "a name for the shell to misread\n");
    std::string big;
    for (int i = 0; i < 700000; ++i) big += static_cast<char>((i * 31) % 253);
    WriteFile(far + "/big.bin", big);
    fs::create_symlink("docs/report.txt", far + "/latest");
    url = SshServer::Url(server.FarView() + "/far data's");
  }

  std::vector<std::string> Remote(std::vector<std::string> more = {}) {
    std::vector<std::string> env = {server.Env(), "ZOB_DRIVE_E=" + url};
    env.insert(env.end(), more.begin(), more.end());
    return env;
  }
  int TapeRemote(std::vector<std::string> args, std::string* out, std::vector<std::string> more = {}) {
    return Tape(std::move(args), out, Remote(std::move(more)));
  }
  // A folder for the far side's PATH that holds only these programs; with
  // slowTar, a tar that pauses a second at every record it writes.
  std::string FarBin(const std::vector<std::string>& programs, bool slowTar = false) {
    const std::string bin = dir + "/far-bin";
    fs::create_directories(bin);
    for (const auto& p : programs)
      for (const char* at : {"/usr/bin/", "/bin/"})
        if (fs::exists(std::string(at) + p) && !fs::exists(bin + "/" + p))
          fs::create_symlink(std::string(at) + p, bin + "/" + p);
    if (slowTar)
      WriteFile(bin + "/tar",
                "#!/bin/sh\n"
                "case \" $* \" in *' -c '*) exec /usr/bin/tar --checkpoint=1 --checkpoint-action=sleep=1 "
                "\"$@\" ;; esac\n"
                "exec /usr/bin/tar \"$@\"\n",
                0755);
    return bin;
  }
  void Empty(const std::string& folder) {
    for (const auto& e : fs::directory_iterator(folder)) fs::remove_all(e.path());
  }

  SshServer server;
  std::string far, url;
};

// The must-show: a full and a modified back-up of the far folder, each
// verified against it, then restored bit for bit both into the far folder
// and into a local one.
TEST_F(RemoteDrive, FullAndModifiedBackUpsVerifyAndRestoreThereAndHere) {
  std::string out;
  ASSERT_EQ(TapeRemote({"backup", "E", "1"}, &out), 0) << out;
  ASSERT_EQ(TapeRemote({"verify", "E"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "the cartridge holds what was backed up")) << out;
  EXPECT_EQ(Files("set-1", "0001"),
            (std::vector<std::string>{"./big.bin", "./docs/it's $HOME; `id`.txt", "./docs/report.txt",
                                      "./latest -> docs/report.txt"}));

  WriteFile(far + "/docs/report.txt", "the report, revised\n");
  WriteFile(far + "/new file.txt", "new\n");
  Tape({"insert", "modified"});
  ASSERT_EQ(TapeRemote({"backup", "--modified", "E", "8"}, &out), 0) << out;
  EXPECT_EQ(Files("modified", "0001"), (std::vector<std::string>{"./docs/report.txt", "./new file.txt"}));
  ASSERT_EQ(TapeRemote({"verify", "E"}, &out), 0) << out;
  const auto now = Tree(far);

  // Here: the full back-up, then the modified one.
  Tape({"insert", "set-1"});
  ASSERT_EQ(TapeRemote({"restore", "--drive", "E", "--to", dir + "/here"}, &out), 0) << out;
  Tape({"insert", "modified"});
  ASSERT_EQ(TapeRemote({"restore", "--drive", "E", "--to", dir + "/here"}, &out), 0) << out;
  EXPECT_EQ(Tree(dir + "/here"), now);

  // There, into the emptied far folder.
  Empty(far);
  Tape({"insert", "set-1"});
  ASSERT_EQ(TapeRemote({"restore", "--drive", "E"}, &out), 0) << out;
  Tape({"insert", "modified"});
  ASSERT_EQ(TapeRemote({"restore", "--drive", "E"}, &out), 0) << out;
  EXPECT_EQ(Tree(far), now);
}

// The office's one tape drive (the emulated one) takes the far folder: a
// full and a modified back-up on one cartridge, written in tar's records as
// a back-up of a drive here is, verified against the far disk, restored bit
// for bit here and there.
class RemoteDriveOnTape : public RemoteDrive {
 public:
  void SetUp() override {
    SKIP_WITHOUT_TAPE_EMULATOR();
    RemoteDrive::SetUp();
    if (IsSkipped()) return;
    drive = std::make_unique<EmulatedDrive>(dir + "/emulated", 1);
    drive->Load(1);
  }
  std::vector<std::string> TapeEnv() {
    std::vector<std::string> env = drive->Env();
    env.push_back("TAPE=" + drive->Device());
    env.push_back("ZOB_TAPE_STATE=" + dir + "/state");
    return Remote(env);
  }
  int OnTape(std::vector<std::string> args, std::string* out) {
    return Tape(std::move(args), out, TapeEnv());
  }
  // The "file N: R records, B bytes" lines of the cartridge.
  std::vector<std::string> TapeFiles() {
    std::vector<std::string> files;
    for (const auto& l : Lines(drive->Dump(1)))
      if (l.starts_with("file ")) files.push_back(l);
    return files;
  }

  std::unique_ptr<EmulatedDrive> drive;
};

TEST_F(RemoteDriveOnTape, FullAndModifiedBackUpsVerifyAndRestoreThereAndHere) {
  std::string out;
  ASSERT_EQ(OnTape({"label", "1"}, &out), 0) << out;
  ASSERT_EQ(OnTape({"backup", "E", "1"}, &out), 0) << out;
  // The label, the archive and its index; the archive in whole records of
  // tar's size, however ssh cut the stream.
  std::vector<std::string> files = TapeFiles();
  ASSERT_EQ(files.size(), 3u) << drive->Dump(1);
  unsigned long records = 0, bytes = 0;
  ASSERT_EQ(std::sscanf(files[1].c_str(), "file 1: %lu records, %lu bytes", &records, &bytes), 2) << files[1];
  EXPECT_GT(records, 1u) << files[1];
  EXPECT_EQ(bytes, records * 65536) << files[1];
  ASSERT_EQ(OnTape({"verify", "E"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "the cartridge holds what was backed up")) << out;
  ASSERT_EQ(OnTape({"list", "1"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "big.bin")) << out;
  EXPECT_TRUE(Has(out, "docs/report.txt")) << out;

  WriteFile(far + "/docs/report.txt", "the report, revised\n");
  WriteFile(far + "/new file.txt", "new\n");
  ASSERT_EQ(OnTape({"backup", "--modified", "--append", "E", "1"}, &out), 0) << out;
  EXPECT_EQ(TapeFiles().size(), 5u) << drive->Dump(1);
  ASSERT_EQ(OnTape({"list", "2"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "new file.txt")) << out;
  EXPECT_FALSE(Has(out, "big.bin")) << out;
  ASSERT_EQ(OnTape({"verify", "E"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "the cartridge holds what was backed up")) << out;
  const auto now = Tree(far);

  // The full back-up, then the modified one.
  for (const char* n : {"1", "2"})
    ASSERT_EQ(OnTape({"restore", "--archive", n, "--to", dir + "/here"}, &out), 0) << out;
  EXPECT_EQ(Tree(dir + "/here"), now);
  Empty(far);
  for (const char* n : {"1", "2"}) ASSERT_EQ(OnTape({"restore", "--archive", n}, &out), 0) << out;
  EXPECT_EQ(Tree(far), now);

  // Verify compares with the far disk: a change there since is found.
  WriteFile(far + "/docs/report.txt", "changed since the back-up, and longer\n");
  EXPECT_EQ(OnTape({"verify", "E"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "./docs/report.txt: Mod time differs; Size differs")) << out;
}

// A connection cut while the tape is written: the tape keeps what it held,
// and the next back-up goes after it, its archive and index in step.
TEST_F(RemoteDriveOnTape, AConnectionCutInTheMiddleKeepsTheTapeInStep) {
  std::string out;
  ASSERT_EQ(OnTape({"label", "1"}, &out), 0) << out;
  ASSERT_EQ(OnTape({"backup", "E", "1"}, &out), 0) << out;
  const auto before = Tree(far);
  ASSERT_TRUE(server.RestartWithPath(FarBin({"env", "sh", "mktemp", "cat", "mv", "rm"}, true)));

  Pty pty(TapeOptions({"backup", "--append", "E", "1"}, TapeEnv()));
  ASSERT_TRUE(pty.WaitForText("Backing up drive E:", 30000)) << pty.ScreenText();
  std::vector<pid_t> ssh;
  for (int i = 0; i < 100 && ssh.size() < 2; ++i, pty.Pump(50)) ssh = SshServer::SshChildrenOf(pty.Pid());
  ASSERT_FALSE(ssh.empty());
  for (pid_t p : ssh) ::kill(p, SIGKILL);
  EXPECT_EQ(pty.WaitExit(60000), 1);
  EXPECT_TRUE(Has(pty.ScreenText(), "The back-up failed.")) << pty.ScreenText();

  ASSERT_TRUE(server.RestartWithPath("/usr/bin:/bin"));
  ASSERT_EQ(OnTape({"list"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "\n  1  E:     full")) << out;
  EXPECT_FALSE(Has(out, "\n  2  ")) << out;
  ASSERT_EQ(OnTape({"verify", "E"}, &out), 0) << out;

  WriteFile(far + "/after.txt", "after the cut\n");
  ASSERT_EQ(OnTape({"backup", "--append", "E", "1"}, &out), 0) << out;
  ASSERT_EQ(OnTape({"list"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "\n  2  E:     full")) << out;
  ASSERT_EQ(OnTape({"restore", "--archive", "1", "--to", dir + "/here"}, &out), 0) << out;
  EXPECT_EQ(Tree(dir + "/here"), before);
  ASSERT_EQ(OnTape({"restore", "--archive", "2", "--to", dir + "/later"}, &out), 0) << out;
  EXPECT_EQ(Tree(dir + "/later"), Tree(far));
}

// A file asked for by name goes back to the far folder alone: what else is
// there (a file made since, another changed since) is left as it is.
TEST_F(RemoteDrive, ARestoreByNameThereTouchesOnlyThatFile) {
  std::string out;
  ASSERT_EQ(TapeRemote({"backup", "E", "1"}, &out), 0) << out;
  const std::string report = ReadFile(far + "/docs/report.txt");
  WriteFile(far + "/docs/report.txt", "damaged\n");
  WriteFile(far + "/big.bin", "changed since, kept\n");
  WriteFile(far + "/made since.txt", "kept\n");
  const auto mode = fs::status(far).permissions(), docsMode = fs::status(far + "/docs").permissions();
  ASSERT_EQ(TapeRemote({"restore", "--drive", "E", "docs/report.txt"}, &out), 0) << out;
  EXPECT_EQ(fs::status(far).permissions(), mode);
  EXPECT_EQ(fs::status(far + "/docs").permissions(), docsMode);
  EXPECT_EQ(ReadFile(far + "/docs/report.txt"), report);
  EXPECT_EQ(ReadFile(far + "/big.bin"), "changed since, kept\n");
  EXPECT_EQ(ReadFile(far + "/made since.txt"), "kept\n");
}

// A drive of a machine that cannot be reached is a drive that is not ready,
// shown at once, the others measured as ever.
TEST_F(RemoteDrive, ZobShowsADriveOfAMachineThatIsDownAsNotReady) {
  WriteFile(dir + "/drives.map",
            "C: drives/c\nE: ssh://127.0.0.1:" + std::to_string(SshServer::ClosedPort()) + "/srv\n");
  Options o;
  o.args = {"2"};
  o.cwd = dir;
  o.env = Env();
  o.env.push_back(server.Env());
  Pty pty(o);
  ASSERT_TRUE(pty.WaitForText("Next to verify", 20000)) << pty.ScreenText();
  ASSERT_TRUE(pty.WaitForText("Drive Not Ready", 5000)) << pty.ScreenText();
  std::string e;
  for (int row = 1; row <= 25; ++row)
    if (Has(pty.RowText(row), " E: ")) e = pty.RowText(row);
  EXPECT_TRUE(Has(e, "Drive Not Ready")) << pty.ScreenText();
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(), 99);
}

// A changed file is a change on the far disk, named by verify; damage to
// the cartridge is damage.
TEST_F(RemoteDrive, VerifyComparesWithTheFarDisk) {
  std::string out;
  ASSERT_EQ(TapeRemote({"backup", "E", "1"}, &out, {kUncompressed}), 0) << out;
  WriteFile(far + "/docs/report.txt", "changed since\n");
  ASSERT_EQ(TapeRemote({"verify", "E"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "Changed on disk since the back-up")) << out;
  EXPECT_TRUE(Has(out, "report.txt")) << out;
}

// zob with two drives of two machines in its drive map: the disk window
// shows the far file system's figures and the data under each folder, and
// the run backs them up one after the other, each restored as it was.
TEST_F(RemoteDrive, ZobBacksUpDrivesOfTwoMachinesOneAfterTheOther) {
  fs::create_directories(server.FarSide() + "/second");
  WriteFile(server.FarSide() + "/second/five", std::string(5 * 1048576, 'x'));
  WriteFile(dir + "/drives.map",
            "C: drives/c\nE: " + url +
                "\nF: " + SshServer::Url(server.FarView() + "/second", SshServer::kOtherHost) + "\n");
  Options o;
  o.args = {"2", "/DEF"};
  o.cwd = dir;
  o.env = Env();
  o.env.push_back(server.Env());
  Pty pty(o);
  ASSERT_TRUE(pty.WaitForText("Next to verify")) << pty.ScreenText();
  for (int i = 0; i < 200 && Has(pty.ScreenText(), "counting"); ++i) pty.Pump(50);
  pty.Settle();
  const std::string screen = pty.ScreenText();
  std::string e, f;
  for (int row = 1; row <= 25; ++row) {
    const std::string text = pty.RowText(row);
    if (text.find(" E: ") != std::string::npos || text.starts_with("E:")) e = text;
    if (text.find(" F: ") != std::string::npos || text.starts_with("F:")) f = text;
  }
  ASSERT_FALSE(f.empty()) << screen;
  EXPECT_TRUE(Has(f, "5.0Mb")) << screen;  // the data under the folder
  EXPECT_FALSE(Has(e, "Fault")) << screen;
  EXPECT_TRUE(Has(f, "Gb") || Has(f, "Tb")) << screen;  // the far file system's size
  pty.Send("G");
  ASSERT_TRUE(pty.WaitForText("Total time:", 120000)) << pty.ScreenText();
  pty.Settle();
  EXPECT_TRUE(Has(pty.ScreenText(), "Back-up Complete")) << pty.ScreenText();
  pty.Send("\r");
  ASSERT_TRUE(pty.WaitForText("back-up your information regularly.")) << pty.ScreenText();
  pty.Settle();
  pty.Send("\r");
  EXPECT_EQ(pty.WaitExit(10000), 1);
  EXPECT_EQ(IndexDrive("set-1", "0001"), "E");
  EXPECT_EQ(IndexDrive("set-1", "0002"), "F");

  std::string out;
  ASSERT_EQ(Tape({"restore", "--to", dir + "/here"}, &out, {server.Env()}), 0) << out;
  EXPECT_EQ(Tree(dir + "/here/E"), Tree(far));
  EXPECT_EQ(Tree(dir + "/here/F"), Tree(server.FarSide() + "/second"));
}

// What goes wrong on the way to the far side says so, in ssh's words where
// ssh has them, and keeps what was written: a back-up that cannot start
// writes nothing, one cut in the middle leaves the cartridge as it was.
struct FarFault {
  const char* name;
  std::function<std::string(RemoteDrive&)> arrange;  // the drive's URL
  const char* said;
};

const FarFault kFarFaults[] = {
    {"host down",
     [](RemoteDrive& t) {
       return "ssh://127.0.0.1:" + std::to_string(t.server.ClosedPort()) + t.server.FarView() + "/far data's";
     },
     "Connection refused"},
    {"refused key",
     [](RemoteDrive& t) {
       t.server.UseUnknownKey();
       return t.url;
     },
     "Permission denied"},
    {"changed host key",
     [](RemoteDrive& t) {
       EXPECT_TRUE(t.server.ChangeHostKey()) << t.server.Problem();
       return t.url;
     },
     "Host key verification failed"},
    {"no tar there",
     [](RemoteDrive& t) {
       EXPECT_TRUE(t.server.RestartWithPath(t.FarBin({"env", "sh", "mktemp", "cat", "mv", "rm"})));
       return t.url;
     },
     "no GNU tar on zobhost"},
    {"folder gone",
     [](RemoteDrive& t) {
       fs::remove_all(t.far);
       return t.url;
     },
     "is not there on zobhost"},
};

class RemoteDriveFault : public RemoteDrive, public ::testing::WithParamInterface<FarFault> {};

TEST_P(RemoteDriveFault, IsNamedAndNothingIsWritten) {
  const std::string knownHosts = ReadFile(server.KnownHosts());
  const std::string drive = GetParam().arrange(*this);
  std::string out;
  EXPECT_EQ(Tape({"backup", "E", "1"}, &out, {server.Env(), "ZOB_DRIVE_E=" + drive}), 1) << out;
  EXPECT_TRUE(Has(out, GetParam().said)) << out;
  EXPECT_TRUE(Archives("set-1").empty()) << out;
  EXPECT_FALSE(fs::exists(tape + "/cartridges/set-1/label")) << "labelled all the same";
  EXPECT_EQ(ReadFile(server.KnownHosts()), knownHosts) << "a host key taken without asking";
}

INSTANTIATE_TEST_SUITE_P(FarSide, RemoteDriveFault, ::testing::ValuesIn(kFarFaults),
                         [](const ::testing::TestParamInfo<FarFault>& param) {
                           std::string name = param.param.name;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

// The ssh processes of a back-up killed in its middle: the drive fails with
// what became of ssh, and the back-up before it is still whole.
TEST_F(RemoteDrive, AConnectionCutInTheMiddleKeepsTheOldBackUp) {
  std::string out;
  ASSERT_EQ(TapeRemote({"backup", "E", "1"}, &out), 0) << out;
  const auto before = Tree(far);
  ASSERT_TRUE(server.RestartWithPath(FarBin({"env", "sh", "mktemp", "cat", "mv", "rm"}, true)));

  Pty pty(TapeOptions({"backup", "E", "1"}, Remote()));
  ASSERT_TRUE(pty.WaitForText("Backing up drive E:", 30000)) << pty.ScreenText();
  std::vector<pid_t> ssh;
  for (int i = 0; i < 100 && ssh.size() < 2; ++i, pty.Pump(50)) ssh = SshServer::SshChildrenOf(pty.Pid());
  ASSERT_FALSE(ssh.empty());
  for (pid_t p : ssh) ::kill(p, SIGKILL);
  EXPECT_EQ(pty.WaitExit(60000), 1);
  const std::string screen = pty.ScreenText();
  EXPECT_TRUE(Has(screen, "The back-up failed.")) << screen;
  EXPECT_TRUE(Has(screen, "ssh")) << screen;
  EXPECT_TRUE(Has(screen, "signal 9")) << screen;

  ASSERT_TRUE(server.RestartWithPath("/usr/bin:/bin"));
  EXPECT_EQ(Archives("set-1"), (std::vector<std::string>{"0001.tar"}));
  ASSERT_EQ(TapeRemote({"verify", "E"}, &out), 0) << out;
  ASSERT_EQ(TapeRemote({"restore", "--drive", "E", "--to", dir + "/here"}, &out), 0) << out;
  EXPECT_EQ(Tree(dir + "/here"), before);
}

}  // namespace
}  // namespace zobtest
