// The argument vectors zob-tape runs tar and mt with.
#include "tape/io/tar_args.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zobtape {
namespace {

TEST(ArgumentVectors, TarAndMt) {
  CreateArgs a;
  a.archive = "/t/incoming.tar";
  a.dir = "/srv/my files";
  a.snapshot = "/t/state/snap.new";
  a.excludes = {"./tape"};
  std::vector<std::string> v = TarCreate(a);
  ASSERT_GE(v.size(), 8u);
  EXPECT_EQ(v[0], "tar");
  auto has = [&](const std::vector<std::string>& args, const std::string& s) {
    return std::find(args.begin(), args.end(), s) != args.end();
  };
  auto after = [&](const std::vector<std::string>& args, const std::string& s) {
    auto it = std::find(args.begin(), args.end(), s);
    return it == args.end() || it + 1 == args.end() ? std::string() : *(it + 1);
  };
  EXPECT_EQ(after(v, "-f"), "/t/incoming.tar");
  EXPECT_EQ(after(v, "-C"), "/srv/my files");  // one argument, blanks and all
  EXPECT_EQ(after(v, "-b"), "128");
  EXPECT_TRUE(has(v, "--listed-incremental=/t/state/snap.new"));
  EXPECT_TRUE(has(v, "--one-file-system"));
  EXPECT_TRUE(has(v, "--ignore-failed-read"));
  EXPECT_TRUE(has(v, "--exclude=./tape"));
  EXPECT_TRUE(has(v, "-R"));  // the listing gives each member's block
  EXPECT_EQ(v.back(), ".");
  EXPECT_EQ(v[v.size() - 2], "--");

  v = TarCompare("/dev/nst0", "/srv");
  EXPECT_EQ(v[1], "-d");
  EXPECT_EQ(after(v, "-f"), "/dev/nst0");
  EXPECT_EQ(after(v, "-b"), "128");  // the same block size as written
  EXPECT_TRUE(has(v, "-vv"));

  v = TarExtract("/t/0001.tar", "/restore", {"./-odd name"});
  EXPECT_EQ(v[v.size() - 2], "--");  // a member named like an option stays a member
  EXPECT_EQ(v.back(), "./-odd name");

  // A name with a colon is a file, never a host.
  for (const auto& args :
       {TarCreate(a), TarList("vault:2026/0001.tar"), TarCompare("-", "/srv"), TarExtract("-", "/r", {}),
        TarExtractToStdout("/dev/nst0", "ZOBTAPE.LBL"), TarCreateFrom("/dev/nst0", "/s", "ZOBTAPE.IDX")})
    EXPECT_TRUE(has(args, "--force-local")) << args[1];

  EXPECT_EQ(Mt("/dev/nst0", "status"), (std::vector<std::string>{"mt", "-f", "/dev/nst0", "status"}));
  EXPECT_EQ(Mt("/dev/nst0", "asf", 3), (std::vector<std::string>{"mt", "-f", "/dev/nst0", "asf", "3"}));
}

}  // namespace
}  // namespace zobtape

namespace zobtape {
namespace {

TEST(RemoteTapeNames, WhatNamesATapeOfAnotherMachine) {
  struct Case {
    const char* text;
    bool remote;
    const char* user;
    const char* host;
    const char* device;
  } cases[] = {
      {"office:/dev/nst0", true, "", "office", "/dev/nst0"},
      {"op@office:/dev/nst0", true, "op", "office", "/dev/nst0"},
      {"vault:2026/tapes", false, "", "", ""},  // a relative folder with a colon
      {"/dev/nst0", false, "", "", ""},
      {"./a:/b", false, "", "", ""},
      {"-oProxyCommand=x:/dev/nst0", false, "", "", ""},
      {"a b:/dev/nst0", false, "", "", ""},
      {":/dev/nst0", false, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto t = ParseRemoteTape(c.text);
    ASSERT_EQ(t.has_value(), c.remote);
    if (!t) continue;
    EXPECT_EQ(t->user, c.user);
    EXPECT_EQ(t->host, c.host);
    EXPECT_EQ(t->device, c.device);
  }
}

// Only the tape the drive was resolved to is reached over ssh; every other
// archive name stays a local file, whatever colons it holds.
TEST(RemoteTapeNames, TarGoesThroughRmtAndMtThroughSshForThatTapeAlone) {
  UseRemoteTape("op@office:/dev/nst0", "/usr/bin/zob-tape");
  const std::vector<std::string> far = TarList("op@office:/dev/nst0");
  const std::vector<std::string> near = TarList("office:/dev/nst1");
  const std::vector<std::string> mt = Mt("op@office:/dev/nst0", "fsf", 2);
  ::unsetenv(kRemoteShellVariable);
  EXPECT_NE(std::find(far.begin(), far.end(), "--rsh-command=/usr/bin/zob-tape"), far.end());
  EXPECT_EQ(std::find(far.begin(), far.end(), "--force-local"), far.end());
  EXPECT_NE(std::find(near.begin(), near.end(), "--force-local"), near.end());
  ASSERT_GE(mt.size(), 3u);
  EXPECT_EQ(mt[0], "ssh");
  EXPECT_EQ(mt.back(), "env LC_ALL=C mt -f /dev/nst0 fsf 2");
  EXPECT_EQ(mt[mt.size() - 2], "office");
  EXPECT_NE(std::find(mt.begin(), mt.end(), "ControlMaster=auto"), mt.end());
  EXPECT_EQ(Mt("/dev/nst0", "rewind"), (std::vector<std::string>{"mt", "-f", "/dev/nst0", "rewind"}));
}

}  // namespace
}  // namespace zobtape
