// Lines of tar's long listing and its messages about files it could not read.
#include "tape/format/listing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <utility>

namespace zobtape {
namespace {

// The type is the first letter of the mode, so the s in -rwsr-xr-x still leaves a plain file. A
// device has its major and minor numbers where the size goes, as 1,3 or 8, 0 with a blank inside,
// and reads as size 0. The name runs to the end of the line, so double blanks, the arrow of a
// symbolic link and the "link to" of a hard link stay in it.
TEST(Listing, LinesOfTheLongListing) {
  struct Case {
    const char* line;
    bool ok;
    char type;
    uint64_t size;
    const char* name;
  } cases[] = {
      {"-rw-r--r-- root/root      1234 2026-12-22 12:26 ./a", true, '-', 1234, "./a"},
      {"drwxr-xr-x root/root        17 2026-12-22 12:26 ./sub/", true, 'd', 17, "./sub/"},
      {"-rw-r--r-- root/root         6 2026-12-22 12:26 ./sub/b c", true, '-', 6, "./sub/b c"},
      {"-rw-r--r-- root/root         6 2026-12-22 12:26 ./two  blanks", true, '-', 6, "./two  blanks"},
      {"lrwxrwxrwx root/root         0 2026-12-22 12:26 ./ln -> a", true, 'l', 0, "./ln -> a"},
      {"hrw-r--r-- root/root         0 2026-12-22 12:26 ./h link to ./a", true, 'h', 0, "./h link to ./a"},
      {"crw-rw-rw- root/root       1,3 2026-12-22 12:26 ./null", true, 'c', 0, "./null"},
      {"brw-rw---- root/disk     8, 0 2026-12-22 12:26 ./sda", true, 'b', 0, "./sda"},
      {"-rwsr-xr-x u1000/g1000 99 2026-12-22 12:26 ./suid", true, '-', 99, "./suid"},
      // --full-time while writing: nanoseconds, trailing zeros dropped and
      // made up with blanks
      {"-rw-r--r-- root/root 8 2026-12-23 13:56:22.9932918   ./x", true, '-', 8, "./x"},
      {"-rw-r--r-- root/root 8 2026-12-23 02:00:00           ./y", true, '-', 8, "./y"},
      // What tar --compare prints between the listing lines is no member.
      {"./a: Size differs", false, 0, 0, ""},
      {"./verylongname: Mod time differs", false, 0, 0, ""},
      {"", false, 0, 0, ""},
      {"-rw-r--r-- root/root  12x 2026-12-22 12:26 ./bad-size", false, 0, 0, ""},
      {"-rw-r--r-- root/root  12 2026-12-22 12:26", false, 0, 0, ""},
  };
  for (const auto& c : cases) {
    auto m = ParseListingLine(c.line);
    ASSERT_EQ(m.has_value(), c.ok) << c.line;
    // A refused line ends here: there is no member to compare, and the other fields of its case
    // are fillers.
    if (!m) continue;
    EXPECT_EQ(m->type, c.type) << c.line;
    EXPECT_EQ(m->size, c.size) << c.line;
    EXPECT_EQ(m->name, c.name) << c.line;
  }
}

// Sizes and block numbers are summed and turned into byte offsets: a
// figure past what an archive can hold is a garbled line, not a member.
TEST(Listing, FiguresPastAnArchiveAreNoMember) {
  // A block number may stand before the mode. Tar counts in blocks of 512 bytes, so 2^55 of them,
  // the 36028797018963968 below, come to 2^64 bytes, which wraps to 0 in 64 bits. For sizes the
  // limit is 2^62, and 4611686018427387905 is one past it.
  auto m = ParseListingLine("block 12: -rw-r--r-- root/root 5 2026-12-22 12:26 ./a");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->block, 12u);
  for (const char* line : {
           "-rw-r--r-- root/root 9999999999999999999 2026-12-22 12:26 ./huge",
           "-rw-r--r-- root/root 4611686018427387905 2026-12-22 12:26 ./huge",
           "block 9999999999999999999: -rw-r--r-- root/root 5 2026-12-22 12:26 ./a",
           "block 36028797018963968: -rw-r--r-- root/root 5 2026-12-22 12:26 ./a",
       })
    EXPECT_FALSE(ParseListingLine(line)) << line;
  // 2^62 itself still reads, so the limit is inclusive.
  EXPECT_TRUE(ParseListingLine("-rw-r--r-- root/root 4611686018427387904 2026-12-22 12:26 ./big"));
}

// The name is what lies between "tar: " and a known reason that ends the line. A colon inside the
// name does not end it, as ./a: b shows, and an escape is undone, so a backslash and a t become a
// tab. Further words after a known reason make it no match, and a failed write is about the
// output, not about a file that was read.
TEST(SkipMessages, FilesTarCouldNotRead) {
  struct Case {
    const char* line;
    const char* name;  // nullptr: not a skipped file
  } cases[] = {
      {"tar: ./big: file changed as we read it", "./big"},
      {"tar: ./gone: Warning: Cannot stat: No such file or directory", "./gone"},
      {"tar: ./gone: Cannot stat: No such file or directory", "./gone"},
      {"tar: ./secret: Warning: Cannot open: Permission denied", "./secret"},
      {"tar: ./secret: Cannot open: Permission denied", "./secret"},
      {"tar: ./log: File shrank by 4096 bytes; padding with zeros", "./log"},
      {"tar: ./tmp: File removed before we read it", "./tmp"},
      {"tar: ./bad: Warning: Read error at byte 0, while reading 512 bytes: Input/output error", "./bad"},
      {"tar: ./locked: Warning: Cannot savedir: Permission denied", "./locked"},
      {"tar: ./a: b: file changed as we read it", "./a: b"},
      {"tar: ./with\\ttab: file changed as we read it", "./with\ttab"},
      {"tar: ./d: Directory is new", nullptr},
      {"tar: Exiting with failure status due to previous errors", nullptr},
      {"tar: ./x: file changed as we read it, or not", nullptr},
      {"tar: /dev/full: Cannot write: No space left on device", nullptr},
      {"./a: Size differs", nullptr},
  };
  for (const auto& c : cases) {
    auto name = SkippedFile(c.line);
    if (!c.name) {
      EXPECT_FALSE(name.has_value()) << c.line;
    } else {
      ASSERT_TRUE(name.has_value()) << c.line;
      EXPECT_EQ(*name, c.name) << c.line;
    }
  }
}

// A leading ./ is dropped and a single slash joins the two parts, whether or not the directory
// ends in one. The member . is the directory itself.
TEST(SkipMessages, PathsOnTheDrive) {
  EXPECT_EQ(JoinDrivePath("/srv", "./a/b"), "/srv/a/b");
  EXPECT_EQ(JoinDrivePath("/srv/", "./a"), "/srv/a");
  EXPECT_EQ(JoinDrivePath("/", "./etc/x"), "/etc/x");
  EXPECT_EQ(JoinDrivePath("/srv", "."), "/srv");
  EXPECT_EQ(JoinDrivePath("/srv", "SkipList.txt"), "/srv/SkipList.txt");
}

// Times are local: the cases are read in UTC.
TEST(Listing, TimesTheArchiveCannotHoldAndTimesReadBack) {
  const char* zone = std::getenv("TZ");
  // Copied before setenv, which may overwrite the text that getenv points to.
  const std::string was = zone ? zone : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  struct Case {
    const char* mtime;
    // The time in seconds if the header cannot hold it; nullopt stands both for a time it holds
    // and for text that is no time. A fraction leaves the result as it is. 8589934592 is 8^11, the
    // first number that needs twelve octal digits.
    std::optional<int64_t> unheld;
  } cases[] = {
      {"2026-12-22 12:26:01", std::nullopt},
      {"1970-01-01 00:00:00", std::nullopt},
      {"1969-12-31 23:59:59", -1},  // mktime's error value, and a time
      {"1960-05-01 12:00:00", -305121600},
      {"1960-05-01 12:00:00.250000000", -305121600},
      {"2242-03-16 12:56:31", std::nullopt},  // the last the header holds
      {"2242-03-16 12:56:32", 8589934592},
      {"2300-01-01 00:00:00", 10413792000},
      {"", std::nullopt},
      {"1960-05-01", std::nullopt},
      {"1960-05-01 12:00:00x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeTarCannotHold(c.mtime), c.unheld) << c.mtime;

  // Every time the listing shows, read back to the nanosecond it holds.
  struct Read {
    const char* mtime;
    // Seconds and nanoseconds. The fraction is read as decimal places, so .5 is 500000000 and not
    // 5, and it counts forward even before 1970: .25 adds 250000000 to -305121600.
    std::optional<std::pair<int64_t, long>> got;
  } reads[] = {
      {"2017-07-14 02:40:00", std::pair<int64_t, long>{1500000000, 0}},
      {"2017-07-14 02:40:00.5", std::pair<int64_t, long>{1500000000, 500000000}},
      {"2017-07-14 02:40:00.123456789", std::pair<int64_t, long>{1500000000, 123456789}},
      {"1969-12-31 23:59:59", std::pair<int64_t, long>{-1, 0}},
      {"1960-05-01 12:00:00.25", std::pair<int64_t, long>{-305121600, 250000000}},
      {"2017-07-14 02:40:00.", std::nullopt},
      {"2017-07-14 02:40:00x", std::nullopt},
      {"2017-07-14", std::nullopt},
      {"", std::nullopt},
  };
  for (const Read& r : reads) {
    const std::optional<struct timespec> t = ListedTime(r.mtime);
    ASSERT_EQ(t.has_value(), r.got.has_value()) << r.mtime;
    if (t) {
      EXPECT_EQ(std::make_pair(static_cast<int64_t>(t->tv_sec), t->tv_nsec), *r.got) << r.mtime;
    }
  }
  // Here zone is no more than a flag. An unset TZ and an empty one mean different things, so each
  // is put back as it was, and tzset makes the C library take it up.
  if (zone)
    ::setenv("TZ", was.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace zobtape
