// What a verification gathers from tar --compare's errors: a file of the
// disk tar could not look at is a change on the disk; anything about the
// archive itself is a fault of the archive.
#include "tape/tar_output.h"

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

}  // namespace
}  // namespace zobtape
