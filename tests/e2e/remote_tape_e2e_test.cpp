// A tape drive of another machine (TAPE=host:/dev/...): tar reads and
// writes it through rmt on the far side, reached over the suite's own
// sshd, and mt positions it there. The far side's drive is the emulated
// one (tests/tape_emulator), preloaded into its sessions; zob-tape here
// never sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/ssh_server.h"
#include "e2e/tape_drive.h"
#include "e2e/zob_tape_fixture.h"

namespace zobtest {
namespace {

class RemoteTape : public ZobTape {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_TAPE_EMULATOR();
    if (!server.Ready()) GTEST_SKIP() << "no test sshd: " << server.Problem();
    ZobTape::SetUp();
    drive = std::make_unique<EmulatedDrive>(dir + "/emulated", 2);
    drive->Load(1);
    ASSERT_TRUE(server.RestartWithEnv(drive->Env())) << server.Problem();
  }
  int FarTape(std::vector<std::string> args, std::string* out) {
    return Tape(std::move(args), out,
                {server.Env(), std::string("TAPE=") + SshServer::kResolvedHost + ":" + drive->Device(),
                 "ZOB_TAPE_STATE=" + dir + "/state"});
  }

  SshServer server;
  std::unique_ptr<EmulatedDrive> drive;
};

TEST_F(RemoteTape, BackUpsVerifyListAndRestoreThroughTheFarSidesRmt) {
  std::string out;
  ASSERT_EQ(FarTape({"status"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "blank (no label)")) << out;
  ASSERT_EQ(FarTape({"label", "1"}, &out), 0) << out;
  ASSERT_EQ(FarTape({"backup", "C", "1"}, &out), 0) << out;
  ASSERT_EQ(FarTape({"backup", "--append", "D", "1"}, &out), 0) << out;
  // The label, then an archive and its index for each back-up, on the
  // far side's cartridge.
  const std::vector<std::string> dump = Lines(drive->Dump(1));
  EXPECT_EQ(
      std::count_if(dump.begin(), dump.end(), [](const std::string& l) { return l.starts_with("file "); }), 5)
      << drive->Dump(1);
  ASSERT_EQ(FarTape({"list"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "\n  1  C:     full")) << out;
  EXPECT_TRUE(Has(out, "\n  2  D:     full")) << out;
  for (const char* letter : {"C", "D"}) {
    SCOPED_TRACE(letter);
    EXPECT_EQ(FarTape({"verify", letter}, &out), 0) << out;
  }
  ASSERT_EQ(FarTape({"restore", "--to", dir + "/here"}, &out), 0) << out;
  EXPECT_EQ(Tree(dir + "/here/C"), Tree(c));
  EXPECT_EQ(Tree(dir + "/here/D"), Tree(d));
  // One file by name: the whole archive is read, as tar's protocol gives it.
  ASSERT_EQ(FarTape({"restore", "--drive", "C", "--to", dir + "/one", "letters/letter3.txt"}, &out), 0)
      << out;
  EXPECT_EQ(ReadFile(dir + "/one/letters/letter3.txt"), ReadFile(c + "/letters/letter3.txt"));
}

// A far side that cannot be reached is a tape drive that does not answer,
// in ssh's words.
TEST_F(RemoteTape, AFarSideThatRefusesTheKeyIsADriveThatDoesNotAnswer) {
  server.UseUnknownKey();
  std::string out;
  EXPECT_EQ(FarTape({"backup", "C", "1"}, &out), 1) << out;
  EXPECT_TRUE(Has(out, "Permission denied")) << out;
}

}  // namespace
}  // namespace zobtest
