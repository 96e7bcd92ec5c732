// The table of a member list's frames and the filter of names each frame
// keeps: a filter never misses a name it was given, and a table that does
// not add up is refused whole.
#include "tape/io/member_frames.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tape/format/digest.h"
#include "tape/io/zstd_frames.h"

namespace zobtape {
namespace {

// Fills a name filter and measures its wrong answers, then writes, reads back and damages frame
// tables and frames. Record makes a consistent FrameRecord from plain lines by really compressing
// them, and the table tests format and parse such records. OpenFrame is then given a frame with
// its record, where either one may have been altered.
TEST(NameFilter, HoldsEveryNameItWasGivenAndFewOthers) {
  constexpr int kNames = 3500;  // about a frame's worth
  NameFilter filter(NameFilter::BytesFor(kNames));
  for (int i = 0; i < kNames; ++i)
    filter.Add("./dir" + std::to_string(i % 40) + "/file" + std::to_string(i) + ".txt");
  for (int i = 0; i < kNames; ++i)
    ASSERT_TRUE(filter.MayHold("./dir" + std::to_string(i % 40) + "/file" + std::to_string(i) + ".txt")) << i;
  // These names come after the last one added, so each hit is a false one; the limit works out at
  // 600 of 20000.
  int wrong = 0;
  for (int i = kNames; i < kNames + 20000; ++i)
    wrong += filter.MayHold("./dir" + std::to_string(i % 40) + "/file" + std::to_string(i) + ".txt");
  EXPECT_LT(wrong, 20000 * 3 / 100) << "about one name in a hundred";
  EXPECT_FALSE(NameFilter(std::string()).MayHold("./x")) << "an empty filter holds nothing";
}

// The members are counted by their newlines, so the last line needs one too. The digest is taken
// over the compressed frame, not over the lines, and the filter holds just the one name given.
FrameRecord Record(const std::string& lines, std::string_view name) {
  FrameRecord r;
  r.members = static_cast<uint32_t>(std::count(lines.begin(), lines.end(), '\n'));
  r.lineBytes = static_cast<uint32_t>(lines.size());
  const std::string frame = CompressFrame(lines);
  r.frameBytes = static_cast<uint32_t>(frame.size());
  r.sha256 = Sha256Hex(frame);
  NameFilter f(NameFilter::BytesFor(r.members));
  f.Add(name);
  r.filter = f.Bits();
  return r;
}

TEST(FrameTable, ReadsBackAsWrittenAndRefusesWhatDoesNotAddUp) {
  const std::vector<FrameRecord> frames = {Record("a\nb\n", "./a"), Record("c\n", "./c")};
  const std::string good = FormatFrameTable(frames);
  EXPECT_EQ(ParseFrameTable(good, 2), frames);
  // A later writer's field after the filter is skipped by the record's length.
  std::string longer = FormatFrameTable({frames[0]});
  // The record starts with its own length, low byte first; it grows by 4 to cover the four bytes
  // appended below.
  longer[0] = static_cast<char>(longer[0] + 4);
  longer += "more";
  EXPECT_EQ(ParseFrameTable(longer, 1), std::vector<FrameRecord>{frames[0]});

  // Changes one byte of the good table. The offsets fall in the first record: 4 is the low byte of
  // its member count, 11 and 15 are the high bytes of its line and frame sizes, where 0x7f makes a
  // number above two thousand million, and the digest starts at 16.
  auto at = [&](size_t k, char c) {
    std::string t = good;
    t[k] = c;
    return t;
  };
  const struct {
    const char* what;
    std::string table;
    uint64_t frames;
  } damaged[] = {
      {"one frame fewer than the header says", good, 3},
      {"one frame more", good, 1},
      {"cut", good.substr(0, good.size() - 1), 2},
      {"a record longer than the table", at(1, '\x7f'), 2},
      {"a digit of the digest that is not hex", at(16, 'g'), 2},
      {"no members", at(4, '\0'), 2},
      {"a frame larger than its lines can compress to", at(15, '\x7f'), 2},
      {"more lines than any frame holds", at(11, '\x7f'), 2},
      {"a count no table of this length holds", good, uint64_t{1} << 40},
  };
  for (const auto& d : damaged) EXPECT_FALSE(ParseFrameTable(d.table, d.frames)) << d.what;
}

TEST(FrameTable, AFrameOpensOnlyWhenItIsWhatItsRecordSays) {
  const std::string lines = "first\nsecond\n";
  const FrameRecord r = Record(lines, "./a");
  const std::string frame = CompressFrame(lines);
  EXPECT_EQ(OpenFrame(r, frame), lines);
  std::string changed = frame;
  changed[changed.size() / 2] ^= 1;
  EXPECT_FALSE(OpenFrame(r, changed)) << "its digest";
  FrameRecord miscounted = r;
  // The frame and its digest still agree here, so only the count, 3 against two lines, can refuse
  // it.
  miscounted.members = 3;
  EXPECT_FALSE(OpenFrame(miscounted, frame)) << "its count of lines";
  // The index counts from 0 and the text from 1; the first frame holds members 1 and 2, so the
  // second starts at 3.
  EXPECT_EQ(DescribeFrame({r, r}, 1), "frame 2 of 2 (members 3 to 4)");
}

}  // namespace
}  // namespace zobtape
