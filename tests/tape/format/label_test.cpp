// A cartridge's label, written and read back.
#include "tape/format/label.h"

#include <gtest/gtest.h>

namespace zobtape {
namespace {

TEST(Labels, RoundTripAndDamage) {
  Label l{3, "00ff00ff00ff00ff", "2026-12-22 12:00:00"};
  auto back = ParseLabel(FormatLabel(l));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->set, 3);
  EXPECT_EQ(back->id, l.id);
  EXPECT_EQ(back->created, l.created);
  EXPECT_FALSE(ParseLabel("zob-tape cartridge\nset 9\n"));
  EXPECT_FALSE(ParseLabel("zob-tape cartridge\nid x\n"));
  EXPECT_FALSE(ParseLabel("something else\nset 1\n"));
  EXPECT_EQ(back->compression, Compression::None);
  // A label from before compression reads as uncompressed; one that names
  // a compression this program cannot write is damaged.
  l.compression = Compression::Zstd;
  back = ParseLabel(FormatLabel(l));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->compression, Compression::Zstd);
  EXPECT_FALSE(ParseLabel("zob-tape cartridge\nset 1\ncompression lzma\n"));
  // A tape's block size: none said is none known, 0 is variable records.
  EXPECT_FALSE(back->blockSize);
  l.blockSize = 0;
  back = ParseLabel(FormatLabel(l));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->blockSize, 0u);
  EXPECT_EQ(ParseLabel("zob-tape cartridge\nset 1\nblocksize 512\n")->blockSize, 512u);
  for (const char* bad : {"blocksize x", "blocksize -1", "blocksize 99999999", "blocksize 0\nblocksize 0"})
    EXPECT_FALSE(ParseLabel(std::string("zob-tape cartridge\nset 1\n") + bad + "\n")) << bad;
  EXPECT_EQ(SetName(1), "Set #1");
  EXPECT_EQ(SetName(8), "Modified Files");
}

// A label that says a thing twice is damaged: it is never read as a label
// of one of the sets it names, and a value that would not read back the
// same is refused.
TEST(Labels, AFieldGivenTwiceIsDamage) {
  for (const char* text : {
           "zob-tape cartridge\nset 1\nid a\nset 1\n",
           "zob-tape cartridge\nset 2\nid a\nset 5\n",
           "zob-tape cartridge\nset 2\nid a\nid b\n",
           "zob-tape cartridge\nset 2\nlabelled x\nlabelled y\n",
           "zob-tape cartridge\nset 2\nid a\r\r\n",
           "zob-tape cartridge\nset 2\ncompression zstd\ncompression none\n",
       })
    EXPECT_FALSE(ParseLabel(text)) << text;
  auto crlf = ParseLabel("zob-tape cartridge\r\nset 2\r\nid a\r\n");
  ASSERT_TRUE(crlf);
  EXPECT_EQ(crlf->id, "a");
}

// A later cartridge of a set says its place and the first cartridge's id;
// a label that has one without the other is damaged.
TEST(Labels, PlaceInTheSetAndCapacity) {
  Label l{2, "00ff00ff00ff00ff", "2026-12-22 12:00:00"};
  l.capacity = 10u << 20;
  l.place = 3;
  l.first = "1234abcd";
  l.continues = "feedbeef";
  auto back = ParseLabel(FormatLabel(l));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->capacity, l.capacity);
  EXPECT_EQ(back->place, 3);
  EXPECT_EQ(back->first, l.first);
  EXPECT_EQ(back->continues, l.continues);
  EXPECT_EQ(ParseLabel(FormatLabel(Label{2, "a", "b"}))->place, 1);
  for (const char* bad : {"place 2", "first 1234", "place 1\nfirst 1234", "place 0\nfirst 12", "capacity 0",
                          "capacity x", "place 2\nplace 2\nfirst 1"})
    EXPECT_FALSE(ParseLabel(std::string("zob-tape cartridge\nset 1\n") + bad + "\n")) << bad;
}

}  // namespace
}  // namespace zobtape
