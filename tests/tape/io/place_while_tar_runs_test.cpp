// What a restore needs to move members into place while tar still runs:
// digest blocks known good only once hashed to their record, tar's
// listing followed member by member, and what the member list says of the
// folders and hard links in it.
#include "tape/io/place_while_tar_runs.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "tape/format/digest.h"
#include "tape/io/good_blocks.h"
#include "tape/io/tar_progress.h"

namespace zobtape {
namespace {

TEST(GoodBlocks, AStretchIsGoodOnlyOnceEveryBlockItLiesInWasHashedToItsRecord) {
  ArchiveDigest d;
  d.blockSize = 100;
  d.bytes = 250;
  d.blocks = {"a", "b", "c"};
  GoodBlocks good(d);
  using V = GoodBlocks::Verdict;
  EXPECT_EQ(good.Of(0, 50), V::kNotYet);
  good.Hashed(0, "a");
  good.Hashed(2, "x");  // damaged
  struct Case {
    uint64_t from, to;
    V verdict;
  };
  for (const Case& c : {Case{0, 100, V::kGood}, Case{10, 10, V::kGood}, Case{50, 150, V::kNotYet},
                        Case{150, 210, V::kDamaged}, Case{0, 251, V::kDamaged}})
    EXPECT_EQ(good.Of(c.from, c.to), c.verdict) << c.from << "-" << c.to;
  good.Hashed(1, "b");
  EXPECT_EQ(good.Of(50, 150), V::kGood);
  EXPECT_EQ(good.Of(150, 250), V::kDamaged);
}

TEST(GoodBlocks, InACompressedArchiveAStretchIsJudgedByTheFramesItLiesIn) {
  ArchiveDigest d;
  d.blockSize = 100;
  d.bytes = 300;
  d.blocks = {"a", "b", "c"};
  GoodBlocks good(d);
  // Frames of 150 file bytes each, 1000 tar bytes each: the first lies in
  // blocks 0 and 1, the second in 1 and 2.
  good.Compressed({{150, 1000}, {150, 1000}});
  good.Hashed(0, "a");
  good.Hashed(1, "b");
  good.Hashed(2, "x");
  using V = GoodBlocks::Verdict;
  EXPECT_EQ(good.Of(0, 1000), V::kGood);
  EXPECT_EQ(good.Of(999, 1001), V::kDamaged);
  EXPECT_EQ(good.Of(0, 2001), V::kDamaged) << "past the stream";
  GoodBlocks untabled(d);
  untabled.Compressed({});
  untabled.Hashed(0, "a");
  EXPECT_EQ(untabled.Of(0, 10), V::kDamaged) << "no table: nothing is known good";
}

// A child that prints lines as tar -v names members.
std::vector<std::string> Printing(const std::string& script) { return {"/bin/sh", "-c", script}; }

TEST(TarProgress, NamesComeOneByOneAndTheEndIsToldAndItsMessagesKept) {
  TarProgress tar(Printing("printf './a\\n./b/\\n'; echo oops >&2; exit 3"), {});
  EXPECT_EQ(tar.Next(), std::optional<std::string>("./a"));
  ASSERT_TRUE(tar.Another());
  ASSERT_NE(tar.Peek(), nullptr);
  EXPECT_EQ(*tar.Peek(), "./b/");
  EXPECT_EQ(tar.Next(), std::optional<std::string>("./b/"));
  EXPECT_FALSE(tar.Another());
  EXPECT_EQ(tar.Next(), std::nullopt);
  EXPECT_TRUE(tar.Ended());
  Result r = tar.Finish();
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "oops\n");
}

TEST(TarProgress, FinishReadsPastNamesNobodyTook) {
  TarProgress tar(Printing("i=0; while [ $i -lt 20000 ]; do echo ./file$i; i=$((i+1)); done"), {});
  EXPECT_EQ(tar.Next(), std::optional<std::string>("./file0"));
  EXPECT_EQ(tar.Finish().status, 0);
}

TEST(ListFacts, AFolderIsDoneWithOnlyPastItsLastMemberAnywhereBeneathIt) {
  ListFacts facts;
  const std::pair<char, const char*> list[] = {
      {'d', "./"},      {'d', "./a/"}, {'d', "./a/b/"},  {'-', "./a/x"},
      {'-', "./a/b/y"}, {'-', "./c"},  {'-', "./a/b/z"}, {'h', "./d link to ./c"},
  };
  for (const auto& [type, name] : list) {
    Member m;
    m.type = type;
    m.name = name;
    facts.Add(m);
  }
  EXPECT_FALSE(facts.AllBefore("a", 6));
  EXPECT_TRUE(facts.AllBefore("a", 7));
  EXPECT_TRUE(facts.AllBefore("a/b", 7));
  EXPECT_FALSE(facts.AllBefore("elsewhere", 8));  // not known
  EXPECT_TRUE(facts.Shared("./c"));
  EXPECT_FALSE(facts.Shared("./a/x"));
}

}  // namespace
}  // namespace zobtape
