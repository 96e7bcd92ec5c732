// The manual pages as a newcomer reads them from the source tree, with
// man -l docs/zob.1: nothing left to fill in, and the footer names the
// program and the version that zob --version prints. What the section on
// the main screen quotes from the screen is on the screen.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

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
    EXPECT_EQ(lines.back().rfind(version, 0), 0u)
        << shown.substr(shown.size() > 400 ? shown.size() - 400 : 0);
  }
}

// The texts in quotes (\(lq ... \(rq) of a section of a manual page.
std::vector<std::string> Quoted(const std::string& page, const std::string& section) {
  const size_t from = page.find(".SH " + section + "\n");
  const size_t to = page.find("\n.SH ", from + 1);
  std::string text = page.substr(from, to - from);
  for (size_t at; (at = text.find("\n")) != std::string::npos;) text[at] = ' ';
  std::vector<std::string> quoted;
  for (size_t at = 0; (at = text.find("\\(lq", at)) != std::string::npos;) {
    const size_t end = text.find("\\(rq", at);
    quoted.push_back(text.substr(at + 4, end - at - 4));
    at = end;
  }
  return quoted;
}

TEST(ManualPages, WhatTheMainScreenSectionQuotesIsOnTheScreen) {
  namespace fs = std::filesystem;
  const std::string dir = MakeTempDir("zob-manual");
  fs::create_directories(dir + "/c");
  WriteFile(dir + "/c/file.txt", "x\n");
  WriteFile(dir + "/drives.map", "C: c\nD: missing\n");
  WriteFile(
      dir + "/ZOB.CMD",
      "TAPESW   Echo\r\necho verify %d\r\necho list\r\necho restore\r\necho check\r\n"
      "echo backup %s %d\r\necho append %s %d\r\necho modified %s %d\r\necho modified-append %s %d\r\n");
  // Set 1 verified, set 2 the last back-up: set 3 is offered and due.
  const std::string history =
      "03-01-2026V\r\n03-02-2026*\r\nNever      \r\nNever      \r\n"
      "Never      \r\nNever      \r\nNever      \r\nNever      \r\n";
  struct Visit {
    std::vector<std::string> args;
    std::string keys;  // each pressed in turn, every screen kept
  };
  std::string seen;
  for (const Visit& v :
       {Visit{{"3"}, "vs"}, Visit{{"3", "/M"}, "t"}, Visit{{"3", "/T"}, ""}, Visit{{"3", "/A"}, ""}}) {
    WriteFile(dir + "/LastArc.dt", history);
    Options o;
    o.cwd = dir;
    o.args = v.args;
    o.env = {"ZOB_DRIVES=" + dir + "/drives.map"};
    Pty pty(o);
    ASSERT_TRUE(pty.WaitForText("Tape Window")) << pty.ScreenText();
    pty.Settle();
    seen += pty.ScreenText();
    for (char key : v.keys) {
      pty.Send(std::string(1, key));
      pty.Settle(300);
      seen += pty.ScreenText();
    }
  }
  fs::remove_all(dir);
  // Shown only while a large folder is being counted.
  const std::set<std::string> passing = {"counting"};
  const std::vector<std::string> quoted =
      Quoted(ReadFile(std::string(ZOB_SOURCE_DIR) + "/docs/zob.1"), "THE MAIN SCREEN");
  ASSERT_GE(quoted.size(), 10u);
  for (const std::string& q : quoted) {
    if (passing.count(q)) continue;
    EXPECT_NE(seen.find(q), std::string::npos) << q;
  }
}

}  // namespace
}  // namespace zobtest
