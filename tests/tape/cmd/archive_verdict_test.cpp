// The verdict on one verified archive: which findings fail it, when tar's
// exit status is a fault of its own, and which differing members the
// digest shows to be damaged rather than changed on disk.
#include "tape/cmd/archive_verdict.h"

#include <gtest/gtest.h>

namespace zobtape {
namespace {

// A member whose header starts at block `block` and whose data is one
// block: bytes [block * 512, block * 512 + 1024) of the tar stream.
Suspect At(const std::string& name, uint64_t block) {
  Member m;
  m.name = name;
  m.size = 100;
  m.block = block;
  return {m, name + ": Contents differ"};
}

TEST(ArchiveVerdict, FaultsInOrderTheStatusOnlyWhenNothingElseSaysWhyAndSuspectsByTheDamage) {
  struct Case {
    const char* what;
    ArchiveFindings found;
    std::vector<std::string> faults, changes;
  };
  const std::vector<TarRange> secondBlock = {{512, 1024}};  // the header and data of a member at block 1
  const std::string kStatus2 = "tar ended with exit status 2";
  Case cases[] = {
      {"nothing found", {}, {}, {}},
      {"tar found differences only", {.tarStatus = 1}, {}, {}},
      {"tar failed and nothing says why", {.tarStatus = 2}, {kStatus2}, {}},
      {"tar failed on the archive",
       {.tarStatus = 2, .archiveErrors = {"tar: Unexpected EOF in archive"}},
       {"tar: Unexpected EOF in archive"},
       {}},
      {"tar failed on the disk: a change, not the archive's fault",
       {.tarStatus = 2, .diskProblems = true},
       {},
       {}},
      {"tar failed and the file is damaged",
       {.tarStatus = 2, .fileFaults = {"block 0 is damaged"}},
       {"block 0 is damaged"},
       {}},
      {"tar failed and the member list disagrees",
       {.tarStatus = 2, .listFaults = {"missing from the archive: ./b"}},
       {"missing from the archive: ./b"},
       {}},
      {"tar failed and a member is damaged for certain",
       {.tarStatus = 2, .damaged = {"damaged contents in the archive: ./a"}},
       {"damaged contents in the archive: ./a"},
       {}},
      {"every kind of fault, in the order shown",
       {.fileFaults = {"file"}, .archiveErrors = {"tar"}, .listFaults = {"list"}, .damaged = {"damaged"}},
       {"file", "tar", "list", "damaged"},
       {}},
      {"a suspect where the digest places damage is damaged; one elsewhere changed on disk",
       {.damage = secondBlock, .suspects = {At("./in", 1), At("./out", 8)}},
       {"damaged contents in the archive: ./in"},
       {"./out: Contents differ"}},
      {"a suspect next to the damage is not touched by it",
       {.damage = {{0, 512}}, .suspects = {At("./next", 1)}},
       {},
       {"./next: Contents differ"}},
      {"damage that cannot be placed takes every suspect",
       {.damageUnplaced = true, .suspects = {At("./a", 1), At("./b", 8)}},
       {"damaged contents in the archive: ./a", "damaged contents in the archive: ./b"},
       {}},
      {"no damage: every suspect is a change", {.suspects = {At("./a", 1)}}, {}, {"./a: Contents differ"}},
      {"the status is judged before the suspects: both are said",
       {.tarStatus = 2, .damage = secondBlock, .suspects = {At("./in", 1)}},
       {kStatus2, "damaged contents in the archive: ./in"},
       {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ArchiveVerdict v = JudgeArchive(std::move(c.found));
    EXPECT_EQ(v.faults, c.faults);
    EXPECT_EQ(v.changes, c.changes);
  }
}

}  // namespace
}  // namespace zobtape
