// The cartridges of a set in a drive directory: the first one a back-up
// starts on, and the one it goes on on where a cartridge is full.
#include "tape/medium/set_cartridges.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "tape/format/label.h"

namespace fs = std::filesystem;

namespace zobtape {
namespace {

Label Of(int set, int place, std::string first = {}) {
  Label l;
  l.set = set;
  l.id = "id-" + std::to_string(set) + "-" + std::to_string(place) + first;
  l.place = place;
  l.first = std::move(first);
  return l;
}

class SetCartridges : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zob-tape-set-cartridges-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A cartridge folder: labelled, or holding a file without a label, or
  // empty (blank).
  void Cartridge(const std::string& name, const std::optional<Label>& label, bool holdsFile = false) {
    const fs::path c = fs::path(dir_) / "cartridges" / name;
    fs::create_directories(c);
    if (label) std::ofstream(c / "label") << FormatLabel(*label);
    if (holdsFile) std::ofstream(c / "archive-1.tar") << "x";
  }

  std::string dir_;
};

TEST_F(SetCartridges, TheFirstIsTheSetsCartridgeOfPlaceOne) {
  Cartridge("a", Of(3, 1));
  Cartridge("b", Of(2, 2, "id-2-1"));
  Cartridge("c", Of(2, 1));
  EXPECT_EQ(CartridgeOfSet(dir_, 2), "c");
  EXPECT_EQ(CartridgeOfSet(dir_, 3), "a");
  EXPECT_EQ(CartridgeOfSet(dir_, 4), "");
}

TEST_F(SetCartridges, TheNextIsTheSetsOwnOfThatPlaceElseTheFirstBlankOne) {
  const Label first = Of(2, 1);
  Cartridge("a-first", first);
  Cartridge("b-unlabelled", std::nullopt, true);  // not blank: it holds a file
  Cartridge("c-blank", std::nullopt);
  Cartridge("d-blank", std::nullopt);
  Cartridge("e-own-2", Of(2, 2, first.id));
  Cartridge("f-other-back-up-3", Of(2, 3, "another-first"));
  Cartridge("g-other-set-3", Of(4, 3, first.id));
  struct Case {
    int place;
    const char* expected;
  } cases[] = {
      {2, "e-own-2"},  // its own wins over a blank one met before it
      {3, "c-blank"},  // another back-up's or set's cartridge of that place is not taken
      {4, "c-blank"},
  };
  for (const Case& c : cases) EXPECT_EQ(NextCartridgeOfSet(dir_, first, c.place), c.expected) << c.place;
}

TEST_F(SetCartridges, NoNextWithoutTheSetsOwnOrABlankOne) {
  const Label first = Of(2, 1);
  Cartridge("a-first", first);
  Cartridge("b-unlabelled", std::nullopt, true);
  EXPECT_EQ(NextCartridgeOfSet(dir_, first, 2), "");
}

}  // namespace
}  // namespace zobtape
