// A cartridge's index, written and read back.
#include "tape/format/index.h"

#include <gtest/gtest.h>

namespace zobtape {
namespace {

Member M(char type, uint64_t size, std::string name) {
  Member m;
  m.type = type;
  m.size = size;
  m.name = std::move(name);
  return m;
}

TEST(Indexes, RoundTripAndACutIndexIsRefused) {
  Index x;
  x.drive = 'D';
  x.dir = "/home/user files";
  x.modified = true;
  x.set = 8;
  x.date = "2026-12-22 12:00:00";
  x.bytes = 655360;
  x.files = 2;
  x.members = {M('d', 0, "./"), M('-', 100, "./a"), M('-', 5000, "./sub/b"), M('l', 0, "./ln -> a")};
  std::string text = FormatIndex(x);
  auto back = ParseIndex(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->drive, 'D');
  EXPECT_EQ(back->dir, x.dir);
  EXPECT_TRUE(back->modified);
  EXPECT_TRUE(back->complete);
  EXPECT_EQ(back->bytes, x.bytes);
  EXPECT_EQ(back->members, x.members);

  x.complete = false;
  back = ParseIndex(FormatIndex(x));
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->complete);

  // A tape archive's digest is kept; one that is not a SHA-256 is damage.
  x.digest = std::string(64, 'a');
  back = ParseIndex(FormatIndex(x));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->digest, x.digest);
  std::string shortDigest = FormatIndex(x);
  shortDigest.replace(shortDigest.find(x.digest), 64, "abc");
  EXPECT_FALSE(ParseIndex(shortDigest));

  // Every cut before the last line is refused.
  for (size_t cut = 0; cut + 4 < text.size(); cut += 7) EXPECT_FALSE(ParseIndex(text.substr(0, cut))) << cut;
}

}  // namespace
}  // namespace zobtape
