// Remote drives over OpenSSH, against a server of the suite's own
// (e2e/ssh_server.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/harness.h"
#include "e2e/ssh_server.h"

namespace zobtest {
namespace {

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

}  // namespace
}  // namespace zobtest
