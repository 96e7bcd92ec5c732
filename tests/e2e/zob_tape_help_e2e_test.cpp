// zob-tape --help as a newcomer reads it: the commands grouped by who runs
// them, zob's own (the lines of ZOB.CMD that zob runs) apart from the ones a
// person types.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace zobtest {
namespace {

// The groups of the help text: each heading with the commands under it.
std::map<std::string, std::vector<std::string>> Groups(const std::string& help) {
  std::map<std::string, std::vector<std::string>> groups;
  std::string heading;
  for (const std::string& line : Lines(help)) {
    if (line.empty()) continue;
    if (line[0] != ' ') {
      if (line.back() == ':') heading = line;
      continue;
    }
    const size_t word = line.find_first_not_of(' ');
    if (word == 2 && !heading.empty() && line[2] != '-')
      groups[heading].push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  return groups;
}

// What zob-tape run with args prints on stdout and stderr, and its status.
std::string RunZobTape(const std::string& args, int& status) {
  std::string out;
  FILE* p = ::popen(
      ("TAPE=/nonexistent/drive '" + std::string(ZOB_TAPE_BINARY) + "' " + args + " 2>&1").c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = ::pclose(p);
  status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

TEST(ZobTapeHelp, GroupsTheCommandsByWhoRunsThem) {
  int status = -1;
  const std::string help = RunZobTape("--help", status);
  ASSERT_EQ(status, 0);
  const std::map<std::string, std::vector<std::string>> expected = {
      {"Run by zob (lines of a ZOB.CMD section):", {"check", "backup", "verify"}},
      {"Run by you, to see what a cartridge holds and bring files back:", {"list", "restore"}},
      {"Run by you, to look after the drive and its cartridges:", {"insert", "eject", "label", "status"}},
  };
  const auto groups = Groups(help);
  for (const auto& [heading, commands] : expected) {
    ASSERT_TRUE(groups.count(heading)) << heading << "\n" << help;
    EXPECT_EQ(groups.at(heading), commands) << help;
  }
}

// Help asked for after a command shows the usage and does nothing else; a
// name after "--" is a file's, not a request for help.
TEST(ZobTapeHelp, AskedForAfterACommandShowsTheUsageAndRunsNothing) {
  for (const char* args : {"backup --help", "backup C 1 -h", "verify --help", "list --help", "restore --help",
                           "label 1 --help", "status --help", "insert --help", "eject -h", "check --help"}) {
    SCOPED_TRACE(args);
    int status = -1;
    const std::string out = RunZobTape(args, status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.rfind("Usage: zob-tape COMMAND", 0), 0u) << out;
  }
  int status = -1;
  const std::string out = RunZobTape("restore -- --help", status);
  EXPECT_NE(status, 0) << out;
  EXPECT_EQ(out.find("Usage: zob-tape COMMAND"), std::string::npos) << out;
}

}  // namespace
}  // namespace zobtest
