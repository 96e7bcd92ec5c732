// The manual pages as a newcomer reads them from the source tree, with
// man -l docs/zob.1: nothing left to fill in, and the footer names the
// program and the version that zob --version prints.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "e2e/harness.h"

namespace zobtest {
namespace {

std::string Output(const std::string& command) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

TEST(ManualPages, ReadAsCommittedTheyNameThisVersion) {
  std::string version = Output(std::string("'") + ZOB_BINARY + "' --version");  // "Spoolwise 1.4\n"
  version = version.substr(0, version.find('\n'));
  for (const char* page : {"docs/zob.1", "docs/zob-tape.1"}) {
    SCOPED_TRACE(page);
    const std::string path = std::string(ZOB_SOURCE_DIR) + "/" + page;
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.find('@'), std::string::npos) << "a placeholder that only a build fills in";
    const std::string heading = text.substr(0, text.find('\n'));
    EXPECT_NE(heading.find("\"" + version + "\""), std::string::npos) << heading;
    const std::string shown = Output("MANWIDTH=80 man -P cat -l '" + path + "'");
    const std::vector<std::string> lines = Lines(shown);
    ASSERT_FALSE(lines.empty()) << shown;
    EXPECT_EQ(lines.back().rfind(version, 0), 0u) << shown.substr(shown.size() > 400 ? shown.size() - 400 : 0);
  }
}

}  // namespace
}  // namespace zobtest
