/*
 * Checks which places are searched for the command file and which of them wins.
 * CommandFileCandidates is compared as a plain list for given places, then FindCommandFile runs
 * against real files in a scratch folder. The current folder is itself one of the places, so the
 * fixture changes it for the whole process and puts it back afterwards.
 */
#include "base/command_file_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace zob {
namespace {

namespace fs = std::filesystem;

// The first place counts only as an absolute path: "relative" and "" both fall back to /h/.config,
// and an empty place adds no entry.
TEST(CommandFileSearch, CandidatesInOrder) {
  struct Case {
    CommandFilePlaces places;
    std::vector<std::string> candidates;
  } cases[] = {
      {{"/x", "/h", "/usr/share/zob/ZOB.CMD"}, {"ZOB.CMD", "/x/zob/ZOB.CMD", "/usr/share/zob/ZOB.CMD"}},
      {{"", "/h", "/i"}, {"ZOB.CMD", "/h/.config/zob/ZOB.CMD", "/i"}},
      {{"relative", "/h", "/i"}, {"ZOB.CMD", "/h/.config/zob/ZOB.CMD", "/i"}},
      {{"", "", "/i"}, {"ZOB.CMD", "/i"}},
      {{"", "", ""}, {"ZOB.CMD"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CommandFileCandidates(c.places), c.candidates) << c.places.xdgConfigHome;
}

// In a scratch folder made the current one: the first place that holds a
// file wins; a folder named ZOB.CMD does not count.
class CommandFileFind : public ::testing::Test {
 protected:
  void SetUp() override {
    before = fs::current_path();
    root = fs::temp_directory_path() / ("zob-cmdsearch-" + std::to_string(::getpid()));
    fs::create_directories(root / "work");
    fs::current_path(root / "work");
    places = {(root / "xdg").string(), (root / "home").string(), (root / "share/ZOB.CMD").string()};
  }
  void TearDown() override {
    // Leave the scratch folder first, or the process would stay in a deleted one.
    fs::current_path(before);
    fs::remove_all(root);
  }
  void Make(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "TAPESW   x\r\n";
  }
  fs::path before, root;
  CommandFilePlaces places;
};

// Files appear from the last place to the first, so each new one must win while the older ones
// still exist.
TEST_F(CommandFileFind, FirstExistingPlaceWins) {
  EXPECT_EQ(FindCommandFile(places), std::nullopt);
  Make(root / "share/ZOB.CMD");
  EXPECT_EQ(FindCommandFile(places), (root / "share/ZOB.CMD").string());
  fs::create_directories(root / "xdg/zob/ZOB.CMD");  // a folder, not a file
  EXPECT_EQ(FindCommandFile(places), (root / "share/ZOB.CMD").string());
  // Make could not open a file under a name that a folder still holds.
  fs::remove(root / "xdg/zob/ZOB.CMD");
  Make(root / "xdg/zob/ZOB.CMD");
  EXPECT_EQ(FindCommandFile(places), (root / "xdg/zob/ZOB.CMD").string());
  Make(root / "work/ZOB.CMD");
  EXPECT_EQ(FindCommandFile(places), "ZOB.CMD");
}

}  // namespace
}  // namespace zob
