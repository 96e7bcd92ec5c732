// The cartridge catalogue and the archive digests it keeps.
#include "tape/format/catalogue.h"

#include <gtest/gtest.h>

#include "tape/format/digest.h"
#include "tape/format/label.h"
#include "tape/format/listing.h"

namespace zobtape {
namespace {

TEST(Digests, KnownValueAndBlocksPlaceTheDamage) {
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  std::string bytes(10000, 'a');
  ArchiveDigester whole(4096);
  whole.Add(bytes);
  ArchiveDigest good = whole.Finish();
  EXPECT_EQ(good.bytes, 10000u);
  ASSERT_EQ(good.blocks.size(), 3u);
  EXPECT_EQ(good.whole, Sha256Hex(bytes));

  // Fed in pieces of any size: the same digests.
  ArchiveDigester pieces(4096);
  for (size_t at = 0; at < bytes.size(); at += 999) pieces.Add(std::string_view(bytes).substr(at, 999));
  EXPECT_EQ(pieces.Finish(), good);

  bytes[5000] = 'b';
  ArchiveDigester damaged(4096);
  damaged.Add(bytes);
  DigestComparison c = CompareDigests(good, damaged.Finish());
  EXPECT_FALSE(c.matches);
  EXPECT_FALSE(c.lengthDiffers);
  EXPECT_EQ(c.damagedBlocks, std::vector<size_t>{1});
  EXPECT_EQ(DescribeBlock(good, 1), "block 2 (bytes 4,096 to 8,191)");

  ArchiveDigester cut(4096);
  cut.Add(std::string_view(bytes).substr(0, 4096));
  c = CompareDigests(good, cut.Finish());
  EXPECT_TRUE(c.lengthDiffers);
  EXPECT_EQ(c.damagedBlocks, (std::vector<size_t>{1, 2}));
}

// One pass over the bytes: the whole digest is made of the blocks', and a
// digest found either way checks against it.
TEST(Digests, AWholeOfBlocksIsCheckedAgainstTheBlocksFound) {
  std::string bytes(10000, 'a');
  ArchiveDigester once(4096, WholeForm::OfBlocks), twice(4096);
  once.Add(bytes);
  twice.Add(bytes);
  ArchiveDigest recorded = once.Finish(), both = twice.Finish();
  EXPECT_EQ(recorded.blocks, both.blocks);
  EXPECT_EQ(recorded.wholeForm, WholeForm::OfBlocks);
  EXPECT_EQ(recorded.whole, Sha256Hex(both.blocks[0] + "\n" + both.blocks[1] + "\n" + both.blocks[2] + "\n"));
  EXPECT_TRUE(CompareDigests(recorded, both).matches);
  // A block digest of the record changed: the bytes still match the whole.
  ArchiveDigest altered = recorded;
  altered.blocks[1][0] = altered.blocks[1][0] == '0' ? '1' : '0';
  DigestComparison record = CompareDigests(altered, both);
  EXPECT_FALSE(record.matches);
  EXPECT_TRUE(record.recordDamaged);
  EXPECT_TRUE(record.damagedBlocks.empty());
  bytes[9000] = 'b';
  ArchiveDigester damaged(4096);
  damaged.Add(bytes);
  DigestComparison c = CompareDigests(recorded, damaged.Finish());
  EXPECT_FALSE(c.matches);
  EXPECT_EQ(c.damagedBlocks, std::vector<size_t>{2});
}

TEST(Digests, MembersInADamagedBlock) {
  ArchiveDigest d;
  d.blockSize = 4096;
  d.bytes = 3 * 4096;
  auto member = [](const char* name, uint64_t block, uint64_t size) {
    Member m;
    m.name = name;
    m.block = block;
    m.size = size;
    return m;
  };
  // a: header 0, data 1-2; b: header 3, data 4-12 (into block 2); c: in block 3
  std::vector<Member> listed = {member("./a", 0, 1000), member("./b", 3, 4200), member("./c", 17, 10)};
  EXPECT_EQ(MembersIn(d, {0}, listed), (std::set<std::string>{"./a", "./b"}));
  EXPECT_EQ(MembersIn(d, {1}, listed), (std::set<std::string>{"./b"}));
  EXPECT_EQ(MembersIn(d, {2}, listed), (std::set<std::string>{"./c"}));
}

Catalogue Sample() {
  ArchiveDigester d(4);
  d.Add("0123456789");
  CatalogueEntry a;
  a.number = 1;
  a.file = "0001";
  a.drive = 'C';
  a.set = 2;
  a.date = "2026-12-22 12:00:00";
  a.digest = d.Finish();
  a.indexDigest = Sha256Hex("index");
  CatalogueEntry b = a;
  b.number = 2;
  b.file = "incoming";
  b.drive = 'D';
  b.modified = true;
  b.digest.reset();
  b.indexDigest.clear();
  CatalogueEntry c = a;
  c.number = 3;
  c.file = "0003";
  ArchiveDigester once(4, WholeForm::OfBlocks);
  once.Add("compressed");
  c.digest = once.Finish();
  c.compression = Compression::Zstd;
  c.tarBytes = 10240;
  return Catalogue{{a, b, c}};
}

TEST(Catalogues, RoundTripAndEveryCutIsRefused) {
  const std::string text = FormatCatalogue(Sample());
  auto back = ParseCatalogue(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, Sample());
  for (size_t cut = 0; cut + 1 < text.size(); ++cut) EXPECT_FALSE(ParseCatalogue(text.substr(0, cut))) << cut;
  EXPECT_TRUE(ParseCatalogue("zob-tape catalogue\nend\n"));
}

// A catalogue as written before catalogues carried their check line.
std::string WithoutCheck(const std::string& text) {
  const size_t at = text.find("\ncheck ");
  return text.substr(0, at + 1) + text.substr(text.find('\n', at + 1) + 1);
}

TEST(Catalogues, AnyChangedCharacterOfACheckedOneIsDamageAndOldOnesStillRead) {
  const std::string text = FormatCatalogue(Sample());
  for (size_t at = 0; at < text.size(); ++at) {
    std::string t = text;
    t[at] = static_cast<char>(t[at] ^ 0x01);
    EXPECT_FALSE(ParseCatalogue(t)) << at;
  }
  auto old = ParseCatalogue(WithoutCheck(text));
  ASSERT_TRUE(old);
  EXPECT_EQ(*old, Sample());
}

// Also the rules an older catalogue, without the check line, is read by.
TEST(Catalogues, DamagedLinesAreRefused) {
  const std::string text = WithoutCheck(FormatCatalogue(Sample()));
  struct Case {
    const char* what;
    std::string from, to;
  } cases[] = {
      {"archive out of order", "archive 2", "archive 3"},
      {"file outside the cartridge", "file 0001", "file ../x"},
      {"bad digest", "sha256 ", "sha256 zz"},
      {"unknown line", "kind full", "kind full\nsurprise"},
      {"bad drive", "drive C", "drive 7"},
      {"something after the end", "end\n", "end\nmore\n"},
      // A digest record must place damage in every block of its length.
      {"a length beyond its blocks", "bytes 10\n", "bytes 13\n"},
      {"a length short of its blocks", "bytes 10\n", "bytes 8\n"},
      {"a block size that overflows", "block-size 4\n", "block-size 9999999999999999999\n"},
      // A field given twice could mean either value.
      {"two set lines", "set 2\n", "set 2\nset 3\n"},
      {"two whole digests", "sha256 ", "sha256 " + Sha256Hex("x") + "\nsha256 "},
      {"whole digests of both forms", "sha256-of-blocks ",
       "sha256 " + Sha256Hex("x") + "\nsha256-of-blocks "},
      {"unknown compression", "compression zstd", "compression lzma"},
  };
  for (const auto& k : cases) {
    std::string t = text;
    size_t at = t.rfind(k.from);
    ASSERT_NE(at, std::string::npos) << k.what;
    t.replace(at, k.from.size(), k.to);
    EXPECT_FALSE(ParseCatalogue(t)) << k.what;
  }
}

// A record that lost a block's digest would leave damage in that block
// unplaced: it is refused, whichever block line is gone.
TEST(Catalogues, ADigestRecordMissingABlockIsRefused) {
  const std::string text = FormatCatalogue(Sample());
  size_t at = 0;
  int lost = 0;
  while ((at = text.find("\nblock ", at)) != std::string::npos) {
    std::string t = text;
    t.erase(at, t.find('\n', at + 1) - at);
    EXPECT_FALSE(ParseCatalogue(t)) << "block line " << lost;
    ++at;
    ++lost;
  }
  EXPECT_EQ(lost, 6);
}

}  // namespace
}  // namespace zobtape
