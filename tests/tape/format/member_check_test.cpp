// The member list against the archive's listing, both streamed: what is
// matched where, and how far ahead of the listing the list is read.
#include "tape/format/member_check.h"
#include "tape/format/listing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zobtape {
namespace {

Member File(const std::string& name, uint64_t size = 10) {
  Member m;
  m.name = name;
  m.size = size;
  return m;
}

// The number in each name is its place in the list, so a fault that names ./f500 points at index
// 500.
std::vector<Member> Files(size_t n) {
  std::vector<Member> v;
  for (size_t i = 0; i < n; ++i) v.push_back(File("./f" + std::to_string(i)));
  return v;
}

// Runs a check with the given window; reports how far the written list
// was read ahead of the listing at most.
struct Checked {
  std::vector<std::string> faults;
  size_t mostAhead = 0;
};

// Plays both streams: the callback hands out the written list one member at a time as the check
// asks for it, while the loop feeds in the listing. next counts the members handed out and taken
// those whose TakeListed has returned, so their difference is how far the list is ahead.
Checked Check(const std::vector<Member>& written, const std::vector<Member>& listed, size_t window) {
  size_t next = 0, taken = 0;
  Checked run;
  MemberCheck check(
      [&]() -> std::optional<Member> {
        // next stays where it is at the end of the list, so asking again gives nullopt again.
        if (next == written.size()) return std::nullopt;
        ++next;
        // Compared first because the counts are unsigned: with next below taken the subtraction
        // would wrap to a huge lead. The member being taken is not in taken yet, so the first read
        // during the first TakeListed is a lead of 1.
        run.mostAhead = std::max(run.mostAhead, next > taken ? next - taken : 0);
        return written[next - 1];
      },
      window);
  for (const Member& l : listed) {
    check.TakeListed(l);
    ++taken;
  }
  run.faults = check.Finish();
  return run;
}

// A written member whose name is not listed yet is held, and the window of 64 bounds how many can
// wait. Moving 66 to the end is two too many, so ./f0 and ./f1 are given up as missing and, when
// they are listed at last, count as not written: four faults for two members.
TEST(StreamedMemberCheck, MatchesByNameWithinTheWindowAndReadsOnlyThatFarAhead) {
  const std::vector<Member> written = Files(1000);
  struct Case {
    const char* what;
    std::vector<Member> listed;
    std::vector<std::string> faults;
  } cases[] = {
      {"in order", written, {}},
      {"two swapped",
       [&] {
         auto v = written;
         std::swap(v[10], v[15]);
         return v;
       }(),
       {}},
      {"one missing, one extra",
       [&] {
         auto v = written;
         v.erase(v.begin() + 500);
         v.insert(v.begin() + 700, File("./stray"));
         return v;
       }(),
       {"missing from the archive: ./f500", "not written by the back-up: ./stray"}},
      {"one moved to the end",
       [&] {
         auto v = written;
         Member m = v[5];
         v.erase(v.begin() + 5);
         v.push_back(m);
         return v;
       }(),
       {}},
      {"more moved to the end than the window holds",
       [&] {
         auto v = written;
         std::rotate(v.begin(), v.begin() + 66, v.end());
         return v;
       }(),
       {"missing from the archive: ./f0", "missing from the archive: ./f1",
        "not written by the back-up: ./f0", "not written by the back-up: ./f1"}},
      {"cut short",
       std::vector<Member>(written.begin(), written.begin() + 998),
       {"missing from the archive: ./f998", "missing from the archive: ./f999"}},
  };
  for (const Case& c : cases) {
    Checked run = Check(written, c.listed, 64);
    // Both sides are sorted because the order in which faults are found is not under test here.
    std::sort(run.faults.begin(), run.faults.end());
    auto expected = c.faults;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(run.faults, expected) << c.what;
    EXPECT_LE(run.mostAhead, 2 * 64u) << c.what;  // bounded by the window, not by the list
  }
}

TEST(StreamedMemberCheck, AMemberThatMayBeMissingIsNoFaultEitherWay) {
  std::vector<Member> written = Files(5);
  // An uncertain member is still matched by name, but its type is not held against the listing:
  // the second check lists ./f2 with an ordinary type and passes.
  written[2].type = kUncertain;
  std::vector<Member> without = written;
  without.erase(without.begin() + 2);
  EXPECT_TRUE(Check(written, without, 64).faults.empty());
  std::vector<Member> with = Files(5);
  EXPECT_TRUE(Check(written, with, 64).faults.empty());
}

TEST(StreamedMemberCheck, ManyFaultsAreCountedBeyondTheFirstThousand) {
  const std::vector<Member> written = Files(5000);
  // With nothing listed, all 5000 members are missing. The first 1000 are named in the order of
  // the list and one closing line counts the other 4000, which makes 1001 entries.
  const Checked run = Check(written, {}, 64);
  ASSERT_EQ(run.faults.size(), 1001u);
  EXPECT_EQ(run.faults.front(), "missing from the archive: ./f0");
  EXPECT_EQ(run.faults.back(), "and 4,000 more differences from the list of members");
}

// Whole lists, compared at once.
Member M(char type, uint64_t size, std::string name) {
  Member m;
  m.type = type;
  m.size = size;
  m.name = std::move(name);
  return m;
}

std::vector<Member> Members() {
  return {M('d', 0, "./"), M('-', 100, "./a"), M('-', 5000, "./sub/b"), M('l', 0, "./ln -> a")};
}

TEST(MemberCheck, TheSameMembersPass) {
  auto listed = Members();
  listed[0].size = 37;  // a directory's contents list, only there when listing
  // Whole lists are matched by name, so even a fully reversed listing passes.
  std::reverse(listed.begin(), listed.end());
  EXPECT_TRUE(CheckMemberLists(Members(), listed).empty());
}

// Each case looks for its fault among those returned, so others may come with it: the listing cut
// after ./a lacks ./ln -> a as well as ./sub/b.
TEST(MemberCheck, MissingShortenedAndStrayMembersAreFaults) {
  struct Case {
    const char* what;
    std::vector<Member> listed;
    const char* fault;
  } cases[] = {
      {"cut at a member boundary",
       {M('d', 0, "./"), M('-', 100, "./a")},
       "missing from the archive: ./sub/b"},
      {"shortened",
       {M('d', 0, "./"), M('-', 100, "./a"), M('-', 512, "./sub/b"), M('l', 0, "./ln -> a")},
       "shortened in the archive (512 of 5,000 bytes): ./sub/b"},
      {"stray",
       {M('d', 0, "./"), M('-', 100, "./a"), M('-', 5000, "./sub/b"), M('l', 0, "./ln -> a"),
        M('-', 1, "./x")},
       "not written by the back-up: ./x"},
      {"kind",
       {M('d', 0, "./"), M('d', 0, "./a"), M('-', 5000, "./sub/b"), M('l', 0, "./ln -> a")},
       "wrong kind of member in the archive: ./a"},
      {"empty listing", {}, "missing from the archive: ./"},
  };
  for (const auto& c : cases) {
    auto faults = CheckMemberLists(Members(), c.listed);
    ASSERT_FALSE(faults.empty()) << c.what;
    EXPECT_NE(std::find(faults.begin(), faults.end(), c.fault), faults.end())
        << c.what << ": " << faults.front();
  }
}

TEST(MemberCheck, AMemberTarCouldNotReadMayBeThereOrNot) {
  auto written = Members();
  written[2].type = kUncertain;
  auto listed = Members();
  EXPECT_TRUE(CheckMemberLists(written, listed).empty());
  // Index 2 is ./sub/b in both lists, so the listing now lacks just the uncertain member.
  listed.erase(listed.begin() + 2);
  EXPECT_TRUE(CheckMemberLists(written, listed).empty());
}

}  // namespace
}  // namespace zobtape
