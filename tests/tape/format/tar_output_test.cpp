// What a verification gathers from tar --compare's errors: a file of the
// disk tar could not look at is a change on the disk; anything about the
// archive itself is a fault of the archive.
#include "tape/format/tar_output.h"
#include "tape/format/listing.h"

#include <gtest/gtest.h>

namespace zobtape {
namespace {

const std::string kArchive = "/srv/tape/cartridges/monday/0001.tar";

TEST(ComparisonErrors, DiskChangesArchiveFaultsAndLinesThatSayNothing) {
  enum Where { Nowhere, Disk, Archive };
  struct Case {
    std::string line;
    Where where;
  } cases[] = {
      {"tar: ./gone: Warning: Cannot stat: No such file or directory", Disk},
      {"tar: ./x: Cannot open: Permission denied", Disk},
      {"tar: " + kArchive + ": Cannot read: Input/output error", Archive},
      {"tar: Unexpected EOF in archive", Archive},
      // A reason garbled with the words of a disk's reason still names the
      // archive: never read as a change on the disk.
      {"tar: " + kArchive + ": Cannot read: ./b: Cannot read: y", Archive},
      {"tar: " + kArchive + ": Cannot seek: ./c: Cannot seek: z", Archive},
      {"tar: ./sub: Directory is new", Nowhere},
      {"tar: Exiting with failure status due to previous errors", Nowhere},
      {"", Nowhere},
  };
  for (const auto& c : cases) {
    Comparison cmp;
    cmp.TakeErr(c.line, kArchive);
    EXPECT_EQ(cmp.diskProblems.size(), c.where == Disk ? 1u : 0u) << c.line;
    EXPECT_EQ(cmp.archiveErrors.size(), c.where == Archive ? 1u : 0u) << c.line;
  }
}

// tar --compare -R -vv prints a member's differences right after its own
// line; each member is handed on with its own, once its lines are done.
TEST(ComparisonListing, EachMemberComesWithItsOwnDifferences) {
  const char* lines[] = {
      "block 1: drwxr-xr-x  root/root         7 2026-12-23 16:34:37 ./",
      "block 3: drwxr-xr-x  root/root         4 2026-12-23 16:34:37 ./d/",
      "./d: Contents differ",
      "block 5: -rw-r--r--  root/root         6 2026-12-23 16:34:37 ./b",
      "./b: Mod time differs",
      "./b: Size differs",
      "block 7: -rw-r--r--  root/root         6 2026-12-23 16:34:37 ./d/a",
      "block 8: ** Block of NULs **",
  };
  Comparison cmp;
  std::vector<std::pair<std::string, Differences>> got;
  cmp.onMember = [&](const Member* m, const Differences& d) { got.emplace_back(m ? m->name : "", d); };
  for (const char* l : lines) cmp.TakeOut(l);
  EXPECT_EQ(got.size(), 3u) << "the last member waits for its lines";
  cmp.Finish();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], (std::pair<std::string, Differences>{"./", {}}));
  EXPECT_EQ(got[1], (std::pair<std::string, Differences>{"./d/", {{"./d", {"Contents differ"}}}}));
  EXPECT_EQ(got[2],
            (std::pair<std::string, Differences>{"./b", {{"./b", {"Mod time differs", "Size differs"}}}}));
  EXPECT_EQ(got[3], (std::pair<std::string, Differences>{"./d/a", {}}));
  EXPECT_EQ(cmp.members, 4u);
  EXPECT_EQ(cmp.bytes, 7u + 4 + 6 + 6);
}

TEST(ComparisonErrors, PastAThousandLinesAreCountedNotKept) {
  Comparison cmp;
  for (int i = 0; i < 1500; ++i)
    cmp.TakeErr("tar: ./f" + std::to_string(i) + ": Warning: Cannot stat: No such file or directory",
                kArchive);
  EXPECT_EQ(cmp.diskProblems.size(), 1000u);
  EXPECT_EQ(cmp.diskProblemsNotKept, 500u);
}

// A back-up's listing: each member handed on once tar has listed the next
// one, with where it starts, and as kUncertain when tar warned about it in
// the meantime, whichever of the two pipes was read first.
TEST(WrittenMembers, HandedOnOnceTarWentOnAndMarkedWhenItWarned) {
  std::vector<Member> got;
  Written w;
  w.take = [&](Member& m) { got.push_back(m); };
  w.TakeOut("block 0: drwxr-xr-x root/root 0 2026-12-22 12:26:01 ./");
  w.TakeOut("block 1: -rw-r--r-- root/root 1000 2026-12-22 12:26:01 ./changing");
  w.EndOfRound();
  ASSERT_EQ(got.size(), 1u);  // ./changing may still be warned about
  EXPECT_EQ(got[0].name, "./");
  w.TakeOut("block 4: -rw-r--r-- root/root 10 2026-12-22 12:26:01 ./next");
  w.TakeErr("tar: ./changing: file changed as we read it", "/srv");
  w.TakeErr("tar: ./sub: Directory is new", "/srv");  // -vv on a full back-up: no fault
  w.EndOfRound();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].name, "./changing");
  EXPECT_EQ(got[1].type, kUncertain);
  EXPECT_EQ(got[1].block, 1u);
  w.Finish();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].type, '-');
  EXPECT_EQ(got[2].block, 4u);
  EXPECT_EQ(w.files, 2u);
  EXPECT_EQ(w.skipped, std::vector<std::string>{"/srv/changing"});
  EXPECT_TRUE(w.errors.empty()) << w.errors.front();
}

TEST(ShortWrite, TheFileAndTheBytesTarMeantToWrite) {
  struct Case {
    std::string line;
    std::optional<std::string> file;
    uint64_t wanted;
  } cases[] = {
      {"tar: " + kArchive + ": Wrote only 4096 of 65536 bytes", kArchive, 65536},
      {"tar: /srv/a: Wrote only 3 of 10240 bytes: b: Wrote only 0 of 512 bytes",
       "/srv/a: Wrote only 3 of 10240 bytes: b", 512},
      {"tar: " + kArchive + ": Wrote only 65536 of 65536 bytes", std::nullopt, 0},
      {"tar: " + kArchive + ": Cannot write: No space left on device", std::nullopt, 0},
      {"tar: ./a: Wrote only x of 5 bytes", std::nullopt, 0},
      {"./a: Wrote only 1 of 5 bytes", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto got = ParseShortWrite(c.line);
    ASSERT_EQ(got.has_value(), c.file.has_value());
    if (!got) continue;
    EXPECT_EQ(got->file, *c.file);
    EXPECT_EQ(got->wanted, c.wanted);
  }
}

}  // namespace
}  // namespace zobtape
