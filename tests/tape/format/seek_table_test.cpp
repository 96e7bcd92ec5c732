/*
 * Writes tables of compressed frame sizes as text and reads them back, damages them a byte at a
 * time, and looks up frames by tar offset. A reader starts at the end: the footer gives the size
 * of the whole table, which then says how much to parse. The same three frames serve throughout.
 */
#include "tape/format/seek_table.h"

#include <gtest/gtest.h>

namespace zobtape {
namespace {

const std::vector<FrameSizes> kThree = {{1000, 4194304}, {2000, 4194304}, {30, 512}};

TEST(SeekTable, ReadsBackWhatItWrites) {
  const std::string table = FormatSeekTable(kThree);
  // Eight bytes of header, eight for each frame and nine of footer: 41 in all.
  EXPECT_EQ(table.size(), 8 + 3 * 8 + 9u);
  EXPECT_EQ(SeekTableBytes(std::string_view(table).substr(table.size() - kSeekFooterBytes)), table.size());
  EXPECT_EQ(ParseSeekTable(table), kThree);
  EXPECT_EQ(ParseSeekTable(FormatSeekTable({})), std::vector<FrameSizes>{});
}

TEST(SeekTable, DamageIsNoTable) {
  const std::string good = FormatSeekTable(kThree);
  struct Case {
    const char* what;
    size_t at;
  } cases[] = {{"skippable magic", 0},
               {"frame size", 4},
               {"count", good.size() - 9},
               {"descriptor", good.size() - 5},
               {"seekable magic", good.size() - 1}};
  for (const Case& c : cases) {
    std::string bad = good;
    // Flipping one bit guarantees that the byte differs from the good one.
    bad[c.at] = static_cast<char>(bad[c.at] ^ 0x40);
    EXPECT_FALSE(ParseSeekTable(bad)) << c.what;
  }
  EXPECT_FALSE(ParseSeekTable(good.substr(1))) << "cut at the front";
  // Frames larger than a back-up writes would have a reader take gigabytes.
  EXPECT_FALSE(ParseSeekTable(FormatSeekTable({{1000, 0xFFFFFFFFu}}))) << "a 4 GiB frame";
  EXPECT_FALSE(ParseSeekTable(FormatSeekTable({{0xFFFFFFF0u, 4194304}}))) << "a 4 GiB compressed frame";
  // The largest compressed size allowed still reads, so that limit is inclusive.
  EXPECT_TRUE(ParseSeekTable(FormatSeekTable({{static_cast<uint32_t>(kMaxCompressedFrameBytes), 4194304}})));
  EXPECT_FALSE(SeekTableBytes("short"));
}

// Both offsets are sums over the frames before: frame 2 starts at 1000 + 2000 = 3000 in the file.
TEST(SeekTable, FindsTheFrameHoldingAByteOfTheTarStream) {
  struct Case {
    uint64_t tarOffset;
    size_t frame;
    uint64_t compressedOffset, frameTarOffset;
  } cases[] = {{0, 0, 0, 0},
               {4194303, 0, 0, 0},
               {4194304, 1, 1000, 4194304},
               {8388608, 2, 3000, 8388608},
               {8388608 + 511, 2, 3000, 8388608}};
  for (const Case& c : cases) {
    auto at = FrameHolding(kThree, c.tarOffset);
    ASSERT_TRUE(at) << c.tarOffset;
    EXPECT_EQ(at->frame, c.frame) << c.tarOffset;
    EXPECT_EQ(at->compressedOffset, c.compressedOffset) << c.tarOffset;
    EXPECT_EQ(at->tarOffset, c.frameTarOffset) << c.tarOffset;
  }
  // The last frame holds 512 bytes, so this is the first offset past the end.
  EXPECT_FALSE(FrameHolding(kThree, 8388608 + 512));
}

}  // namespace
}  // namespace zobtape
