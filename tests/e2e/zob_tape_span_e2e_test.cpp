// A back-up bigger than a directory cartridge's capacity goes on on the
// next cartridges of its set: each label says its place and the back-up it
// continues, the first cartridge's list of members names every part, and
// what was there before stays until the new back-up is whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/zob_tape_fixture.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

// Bytes no compression shrinks, the same in every run.
std::string Noise(size_t n, uint64_t seed) {
  std::mt19937_64 g(seed);
  std::string s(n, '\0');
  for (size_t i = 0; i + 8 <= n; i += 8) {
    const uint64_t v = g();
    for (int k = 0; k < 8; ++k) s[i + k] = static_cast<char>(v >> (8 * k));
  }
  return s;
}

class ZobTapeSpan : public ZobTape {
 protected:
  void SetUp() override {
    ZobTape::SetUp();
    // About three times a cartridge of 10 MB: two files of several parts and
    // the small ones between them.
    fs::create_directories(c + "/big");
    WriteFile(c + "/big/first.bin", Noise(17u << 20, 1));
    WriteFile(c + "/big/second.bin", Noise(12u << 20, 2));
    std::string out;
    EXPECT_EQ(Tape({"label", "1", "--capacity", "10M"}, &out), 0) << out;
  }

  std::string Cartridge(const std::string& name) { return tape + "/cartridges/" + name + "/"; }
  void Blank(const std::string& name) { fs::create_directories(Cartridge(name)); }
  std::string Label(const std::string& name) { return ReadFile(Cartridge(name) + "label"); }
  // The part lines of archive 1's list of members on set-1.
  std::vector<std::string> Parts() {
    std::vector<std::string> out;
    for (const auto& l : Lines(ReadFile(Cartridge("set-1") + "0001.idx")))
      if (l.starts_with("part ")) out.push_back(l);
    return out;
  }
  std::string LabelId(const std::string& name) {
    for (const auto& l : Lines(Label(name)))
      if (l.starts_with("id ")) return l.substr(3);
    return {};
  }
  int BackupWithChanger(std::string* out) { return Tape({"backup", "C", "1"}, out, {"ZOB_TAPE_CHANGER=1"}); }
};

TEST_F(ZobTapeSpan, ABackUpThatFillsItsCartridgeGoesOnOnBlankOnesLabelledForTheSet) {
  for (const char* n : {"blank-a", "blank-b", "blank-c", "blank-d"}) Blank(n);
  std::string out;
  ASSERT_EQ(BackupWithChanger(&out), 0) << out;
  EXPECT_TRUE(Has(out, "Cartridges set-1, blank-a, blank-b")) << out;

  const std::vector<std::string> parts = Parts();
  ASSERT_EQ(parts.size(), 4u) << ReadFile(Cartridge("set-1") + "0001.idx");
  const std::string first = LabelId("set-1");
  const char* names[] = {"set-1", "blank-a", "blank-b", "blank-c"};
  for (int i = 1; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    const std::string label = Label(names[i]);
    EXPECT_TRUE(Has(label, "set 1\n")) << label;
    EXPECT_TRUE(Has(label, "place " + std::to_string(i + 1) + "\n")) << label;
    EXPECT_TRUE(Has(label, "first " + first + "\n")) << label;
    EXPECT_TRUE(Has(label, "capacity 10485760\n")) << label;
    EXPECT_TRUE(Has(label, "continues ")) << label;
    EXPECT_TRUE(parts[i].ends_with(" " + LabelId(names[i]) + " " + names[i])) << parts[i];
    uint64_t bytes = 0;
    for (const auto& f : fs::directory_iterator(Cartridge(names[i]))) bytes += fs::file_size(f.path());
    EXPECT_LE(bytes, 10u << 20);
  }
  // The cartridge not needed stays blank, and the changer puts the first back.
  EXPECT_TRUE(fs::is_empty(Cartridge("blank-d")));
  EXPECT_EQ(Lines(ReadFile(tape + "/slot")), std::vector<std::string>{"set-1"});
}

// Without a changer (and nobody at the terminal) the back-up ends where the
// first cartridge does: it fails, saying what it needs, and the cartridge
// keeps the back-up it held.
TEST_F(ZobTapeSpan, WithNoWayToLoadTheNextCartridgeTheBackUpFailsAndKeepsThePreviousOne) {
  std::string out;
  ASSERT_EQ(Tape({"backup", "D", "1"}, &out), 0) << out;
  const std::string catalogue = ReadFile(Cartridge("set-1") + "catalogue");
  Blank("blank-a");

  EXPECT_NE(Tape({"backup", "C", "1"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "cartridge set-1 is full")) << out;
  EXPECT_TRUE(Has(out, "ZOB_TAPE_CHANGER=1")) << out;
  EXPECT_EQ(ReadFile(Cartridge("set-1") + "catalogue"), catalogue);
  EXPECT_TRUE(fs::is_empty(Cartridge("blank-a")));
  ASSERT_EQ(Tape({"verify", "D"}, &out), 0) << out;
}

// The changer takes only a blank cartridge or the set's own cartridge of
// that place: one of another set, or one holding files without a label, is
// never written over.
TEST_F(ZobTapeSpan, TheChangerTakesNoCartridgeOfAnotherSetAsTheNext) {
  std::string out;
  ASSERT_EQ(Tape({"insert", "other-set"}, &out), 0) << out;
  ASSERT_EQ(Tape({"label", "2"}, &out), 0) << out;
  ASSERT_EQ(Tape({"insert", "set-1"}, &out), 0) << out;
  Blank("not-blank");
  WriteFile(Cartridge("not-blank") + "someone's file", "keep me\n");
  const std::string otherLabel = Label("other-set");

  EXPECT_NE(BackupWithChanger(&out), 0) << out;
  EXPECT_TRUE(Has(out, "holds neither it nor a")) << out;
  EXPECT_EQ(Label("other-set"), otherLabel);
  EXPECT_EQ(ReadFile(Cartridge("not-blank") + "someone's file"), "keep me\n");
  EXPECT_FALSE(fs::exists(Cartridge("set-1") + "0001.tar"));
}

}  // namespace
}  // namespace zobtest
