// The members of an archive's list handed out one at a time from a thread
// of their own.
#include "tape/medium/member_stream.h"
#include "tape/format/listing.h"
#include "tape/format/index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zobtape {
namespace {

std::vector<Member> Files(size_t n) {
  std::vector<Member> v;
  for (size_t i = 0; i < n; ++i) {
    Member m;
    m.name = "./f" + std::to_string(i);
    m.size = 10;
    v.push_back(m);
  }
  return v;
}

// The list read on a thread of its own comes whole and in order, in
// batches of any size, and a stream dropped early does not wait for the
// rest.
TEST(MemberStream, GivesTheListInOrderAndStopsWhenDropped) {
  for (size_t n : {0u, 1u, 255u, 256u, 257u, 5000u}) {
    Entry e;
    e.index = Index{};
    e.index->members = Files(n);
    MemberStream stream(e);
    std::vector<Member> got;
    while (auto m = stream.Next()) got.push_back(*m);
    EXPECT_EQ(got, e.index->members) << n;
    EXPECT_FALSE(stream.Damaged()) << n;
  }
  Entry e;
  e.index = Index{};
  e.index->members = Files(100000);
  MemberStream stream(e);
  EXPECT_EQ(stream.Next()->name, "./f0");
}

TEST(MemberStream, AListThatCannotBeReadIsDamaged) {
  Entry e;  // no index, no index file
  MemberStream stream(e);
  EXPECT_FALSE(stream.Next());
  EXPECT_TRUE(stream.Damaged());
}

}  // namespace
}  // namespace zobtape
