// zob-tape --help as a newcomer reads it: the commands grouped by who runs
// them, zob's own (the lines of ZOB.CMD that zob runs) apart from the ones a
// person types.
#include <gtest/gtest.h>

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

TEST(ZobTapeHelp, GroupsTheCommandsByWhoRunsThem) {
  std::string help;
  FILE* p = ::popen((std::string("'") + ZOB_TAPE_BINARY + "' --help").c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) help.append(buf, n);
  ASSERT_EQ(::pclose(p), 0);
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

}  // namespace
}  // namespace zobtest
