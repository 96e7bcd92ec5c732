// Which members damage in the tar stream touches, and the folder records
// a modified back-up's listing gives.
#include "tape/io/member_damage.h"

#include "tape/format/folder_records.h"
#include "tape/format/listing.h"

#include <gtest/gtest.h>

#include <map>

namespace zobtape {
namespace {

// Judges a small hand-made member list against given damage, and parses listing text into folder
// records. Judged joins the pieces: it gives MemberDamage a callback that notes each verdict by
// name, adds the members in list order, then calls Finish before the map is read. Damage ranges
// count bytes of the tar stream while members count blocks of 512, so the cases multiply block
// numbers by 512.
Member At(char type, const std::string& name, uint64_t block, uint64_t size = 0) {
  Member m;
  m.type = type;
  m.name = name;
  m.block = block;
  m.size = size;
  return m;
}

std::map<std::string, bool> Judged(const Damage& d, const std::vector<Member>& members) {
  std::map<std::string, bool> out;
  MemberDamage judge(d, [&](const Member& m, bool damaged) { out[m.name] = damaged; });
  for (const Member& m : members) judge.Add(m);
  judge.Finish();
  return out;
}

// ./a: header at block 1, 1000 bytes (blocks 2-3); ./b's extended header
// at block 4, its header at 5; ./c at 7; ./h a hard link of ./b.
const std::vector<Member> kArchive = {At('d', "./", 0), At('-', "./a", 1, 1000), At('-', "./b", 5, 10),
                                      At('-', "./c", 7, 10), At('h', "./h link to ./b", 9)};

// Blocks between the end of one member's data and the next header belong to the next member: ./a
// has its header at block 1 and its 1000 bytes fill blocks 2 and 3, so damage in block 4 falls on
// ./b. The hard link shares the verdict of ./b, the file it names.
TEST(MemberDamage, EachMemberIsJudgedByItsWholeStretch) {
  struct Case {
    const char* what;
    TarRange range;
    std::vector<std::string> damaged;
  } cases[] = {
      {"in a file's data", {2 * 512 + 7, 2 * 512 + 8}, {"./a"}},
      {"in the extended header before a header", {4 * 512, 4 * 512 + 1}, {"./b", "./h link to ./b"}},
      {"in a header", {7 * 512 + 100, 7 * 512 + 101}, {"./c"}},
      {"after the last member", {100 * 512, 101 * 512}, {"./h link to ./b"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Damage d;
    d.ranges = {k.range};
    for (const auto& [name, damaged] : Judged(d, kArchive))
      EXPECT_EQ(damaged, std::find(k.damaged.begin(), k.damaged.end(), name) != k.damaged.end()) << name;
  }
}

TEST(MemberDamage, DamageWithoutAPlaceOrAListWithoutPlacesTouchesEveryMember) {
  Damage unplaced;
  unplaced.unplaced = true;
  for (const auto& [name, damaged] : Judged(unplaced, kArchive)) EXPECT_TRUE(damaged) << name;
  Damage early;
  // Byte 512 lies in block 1, but both members say block 0, so their places cannot tell which one
  // was hit.
  early.ranges = {{512, 513}};
  const auto judged = Judged(early, {At('-', "./a", 0, 10), At('-', "./b", 0, 10)});
  EXPECT_TRUE(judged.at("./b")) << "an older list records no places";
  for (const auto& [name, damaged] : Judged(Damage{}, kArchive)) EXPECT_FALSE(damaged) << name;
}

TEST(FolderRecords, NamesHeldRenamesAndLinesThatCannotBeRead) {
  // The entry at block 8 is a plain file and gives no folder, hence two in all.
  const FolderRecords r = ParseFolderRecords(
      "block 2: drwxr-xr-x root/root         0 2027-01-02 16:38:59.546461531 ./\n"
      "Y new\nD pics\nN we ird\\nname\nR ./photos\nT ./pics\n\n"
      "block 5: drwxr-xr-x root/root         0 2027-01-02 16:38:58 ./pics/\nN p1\nnot a record line\n\n"
      "block 8: -rw-r--r-- root/root         2 2027-01-02 16:38:59 ./new\n");
  ASSERT_EQ(r.folders.size(), 2u);
  EXPECT_EQ(r.folders[0].path, ".");
  EXPECT_EQ(r.folders[0].names, (std::vector<std::string>{"new", "pics", "we ird\\nname"}));
  EXPECT_FALSE(r.folders[0].unreadable);
  EXPECT_EQ(r.folders[1].path, "./pics");
  // The line that is no record marks its folder, yet p1, read before it, is kept.
  EXPECT_TRUE(r.folders[1].unreadable);
  EXPECT_TRUE(Holds(r.folders[1], "p1"));
  ASSERT_EQ(r.renames.size(), 1u);
  EXPECT_EQ(r.renames[0], (std::pair<std::string, std::string>{"./photos", "./pics"}));
}

}  // namespace
}  // namespace zobtape
