// The texts zob-tape reads from tar and mt and the files it keeps.
#include "tape/format/fields.h"
#include "tape/format/figures.h"
#include "tape/format/index.h"
#include "tape/format/label.h"
#include "tape/format/listing.h"
#include "tape/format/member_check.h"
#include "tape/format/mt_status.h"
#include "tape/format/tar_names.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zobtape {
namespace {

// Sets only the three values given; everything else in the Member, such as its block, stays at its
// default. Tests that compare whole members therefore compare those defaults too.
Member M(char type, uint64_t size, std::string name) {
  Member m;
  m.type = type;
  m.size = size;
  m.name = std::move(name);
  return m;
}

// The cases sit on both sides of the first comma and at the largest uint64_t. The leading group
// may be shorter than three digits: 1234567 has seven, so a single 1 stands before the first
// comma.
TEST(Figures, CommasGroupThousands) {
  struct Case {
    uint64_t n;
    const char* text;
  } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {123456, "123,456"},
               {1234567, "1,234,567"}, {18446744073709551615ull, "18,446,744,073,709,551,615"}};
  for (const auto& c : cases) EXPECT_EQ(WithCommas(c.n), c.text) << c.n;
}

// Hours appear only when there are some, and whatever follows a colon has two digits: 3723 is 3600
// + 2 * 60 + 3, so 1:02:03, while 65 is 1:05 with its minutes unpadded. A negative count gives
// dashes instead of a time.
TEST(Figures, Durations) {
  EXPECT_EQ(Duration(0), "0:00");
  EXPECT_EQ(Duration(65), "1:05");
  EXPECT_EQ(Duration(3723), "1:02:03");
  EXPECT_EQ(Duration(-1), "--:--");
}

// C++ takes one level of backslashes away first, so the second input really holds two backslashes
// and comes back with one. Three octal digits make one byte: \303 is 3 * 64 + 3 = 195, or 0xc3. A
// lone backslash at the end starts no escape and is kept.
TEST(TarNames, EscapesAreUndone) {
  EXPECT_EQ(UnquoteTarName("./plain"), "./plain");
  EXPECT_EQ(UnquoteTarName("./a\\\\b"), "./a\\b");
  EXPECT_EQ(UnquoteTarName("./new\\nline\\ttab"), "./new\nline\ttab");
  EXPECT_EQ(UnquoteTarName("./caf\\303\\251"), "./caf\xc3\xa9");
  EXPECT_EQ(UnquoteTarName("./end\\"), "./end\\");
}

// A control with a letter escape gets that letter, as \n or \a; ESC has none here and becomes
// three octal digits, 27 being 033. The backslash itself has to be doubled, or a raw backslash
// followed by an n would unquote to a line break.
TEST(TarNames, QuotingGivesOneLineThatUnquotesBack) {
  struct Case {
    const char* raw;
    const char* quoted;
  } cases[] = {{"/d/plain", "/d/plain"}, {"/d/new\nline", "/d/new\\nline"}, {"/d/back\\slash", "/d/back\\\\slash"},
               {"/d/bell\x07", "/d/bell\\a"}, {"/d/esc\x1b", "/d/esc\\033"}};
  for (const auto& c : cases) {
    EXPECT_EQ(QuoteTarName(c.raw), c.quoted) << c.raw;
    EXPECT_EQ(UnquoteTarName(QuoteTarName(c.raw)), c.raw) << c.raw;
  }
}

// What a cartridge says reaches a terminal: controls that would make it
// act (OSC 0, OSC 52, DECRQSS, CSI in 8 bits) are escaped as tar escapes
// them; letters of other scripts are not.
TEST(TerminalText, ControlsFromACartridgeAreEscaped) {
  // Some literals below are split because a C++ hex escape takes in every hex digit that follows:
  // joined up, \x9b and 2J would be read as the single escape \x9b2.
  struct Case {
    std::string in, escaped, replaced;
  } cases[] = {
      {"./notes.txt", "./notes.txt", "./notes.txt"},
      {"a\\b c", "a\\b c", "a\\b c"},  // tar's own escapes stay as they are
      {"\x1b]0;owned\x07", "\\033]0;owned\\007", "?]0;owned?"},
      {"\x1b]52;c;ZXZpbA==\x1b\\", "\\033]52;c;ZXZpbA==\\033\\", "?]52;c;ZXZpbA==?\\"},
      {"\x1bP$qm\x1b\\", "\\033P$qm\\033\\", "?P$qm?\\"},
      {"x\x7fy\n", "x\\177y\\012", "x?y?"},
      {"\x9b" "2J", "\\233" "2J", "?2J"},                   // C1 as a byte of no character
      {"\xc2\x9d" "0;t", "\\302\\235" "0;t", "?0;t"},      // C1 in UTF-8
      {"caf\xc3\xa9 \xc4\x81 \xe2\x82\xac", "caf\xc3\xa9 \xc4\x81 \xe2\x82\xac", "caf\xc3\xa9 \xc4\x81 \xe2\x82\xac"},
      {"caf\xe9", "caf\xe9", "caf\xe9"},                    // Latin-1: printable in 8 bits
      {"\xc2", "\xc2", "\xc2"},                             // cut sequence: no control
  };
  // Without a second argument each byte of a control is written in octal, even where QuoteTarName
  // has a letter: BEL is \007 here, not \a. With one, a whole control becomes a single character,
  // so the two bytes c2 9d give \302\235 but only one '?'. Backslashes are not doubled, since the
  // names may already carry tar's escapes.
  for (const auto& k : cases) {
    EXPECT_EQ(Printable(k.in), k.escaped) << k.in;
    EXPECT_EQ(Printable(k.in, '?'), k.replaced) << k.in;
  }
}

TEST(Listing, LinesOfTheLongListing) {
  // type, size and name count only where ok is true. Link targets stay part of the name, for
  // symbolic and hard links alike. A device has its major and minor numbers where the size would
  // be, perhaps with a blank between them as in "8, 0", and its size is given as 0.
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
    // Has to be an ASSERT: past it, an empty result can only be an expected one, so the lines
    // after the continue may dereference m.
    ASSERT_EQ(m.has_value(), c.ok) << c.line;
    if (!m) continue;
    EXPECT_EQ(m->type, c.type) << c.line;
    EXPECT_EQ(m->size, c.size) << c.line;
    EXPECT_EQ(m->name, c.name) << c.line;
  }
}

// Sizes and block numbers are summed and turned into byte offsets: a
// figure past what an archive can hold is a garbled line, not a member.
TEST(Listing, FiguresPastAnArchiveAreNoMember) {
  auto m = ParseListingLine("block 12: -rw-r--r-- root/root 5 2026-12-22 12:26 ./a");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->block, 12u);
  // The limit for a size is 2^62, and the second line is one byte past it. 9999999999999999999
  // still fits a uint64_t, so a check for overflow alone would let it through. Block
  // 36028797018963968 is 2^55; times tar's 512 bytes it is 2^64, which would wrap round to offset
  // 0.
  for (const char* line : {
           "-rw-r--r-- root/root 9999999999999999999 2026-12-22 12:26 ./huge",
           "-rw-r--r-- root/root 4611686018427387905 2026-12-22 12:26 ./huge",
           "block 9999999999999999999: -rw-r--r-- root/root 5 2026-12-22 12:26 ./a",
           "block 36028797018963968: -rw-r--r-- root/root 5 2026-12-22 12:26 ./a",
       })
    EXPECT_FALSE(ParseListingLine(line)) << line;
  // Exactly 2^62 is still a member: the limit is inclusive.
  EXPECT_TRUE(ParseListingLine("-rw-r--r-- root/root 4611686018427387904 2026-12-22 12:26 ./big"));
}

// The list the back-up is taken to have written. Each call builds a new one, so a test may alter
// its copy. Tests reach into it by position, 0 for the directory and 2 for ./sub/b, so a new entry
// belongs at the end.
std::vector<Member> Members() {
  return {M('d', 0, "./"), M('-', 100, "./a"), M('-', 5000, "./sub/b"), M('l', 0, "./ln -> a")};
}

TEST(MemberCheck, TheSameMembersPass) {
  auto listed = Members();
  listed[0].size = 37;  // a directory's contents list, only there when listing
  // Members have to be matched by name: reversed, no entry stands where it did in the written
  // list.
  std::reverse(listed.begin(), listed.end());
  EXPECT_TRUE(CheckMemberLists(Members(), listed).empty());
}

TEST(MemberCheck, MissingShortenedAndStrayMembersAreFaults) {
  struct Case {
    const char* what;
    std::vector<Member> listed;
    const char* fault;
  } cases[] = {
      {"cut at a member boundary", {M('d', 0, "./"), M('-', 100, "./a")}, "missing from the archive: ./sub/b"},
      {"shortened", {M('d', 0, "./"), M('-', 100, "./a"), M('-', 512, "./sub/b"), M('l', 0, "./ln -> a")},
       "shortened in the archive (512 of 5,000 bytes): ./sub/b"},
      {"stray",
       {M('d', 0, "./"), M('-', 100, "./a"), M('-', 5000, "./sub/b"), M('l', 0, "./ln -> a"), M('-', 1, "./x")},
       "not written by the back-up: ./x"},
      {"kind", {M('d', 0, "./"), M('d', 0, "./a"), M('-', 5000, "./sub/b"), M('l', 0, "./ln -> a")},
       "wrong kind of member in the archive: ./a"},
      {"empty listing", {}, "missing from the archive: ./"},
  };
  for (const auto& c : cases) {
    auto faults = CheckMemberLists(Members(), c.listed);
    // Stops the test before faults.front() below could be called on an empty list.
    ASSERT_FALSE(faults.empty()) << c.what;
    // Looks for the expected fault among all of them, because one damaged listing can give
    // several: the cut one lacks ./ln -> a as well as ./sub/b, and the empty one lacks every
    // member.
    EXPECT_NE(std::find(faults.begin(), faults.end(), c.fault), faults.end())
        << c.what << ": " << faults.front();
  }
}

TEST(MemberCheck, AMemberTarCouldNotReadMayBeThereOrNot) {
  auto written = Members();
  // kUncertain takes the place of the member's kind, so the '-' in the listing must not be
  // reported as a wrong kind.
  written[2].type = kUncertain;
  auto listed = Members();
  EXPECT_TRUE(CheckMemberLists(written, listed).empty());
  listed.erase(listed.begin() + 2);
  EXPECT_TRUE(CheckMemberLists(written, listed).empty());
}

TEST(SkipMessages, FilesTarCouldNotRead) {
  // The name is what stands between "tar: " and the message, with tar's escapes undone. It may
  // hold a colon and a blank itself, as "./a: b" does, so cutting at the first colon would name
  // the wrong file. Words after a known message, as in ", or not", make it no skip, and neither is
  // a failure to write the archive.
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

// The leading "./" goes and exactly one slash joins the two, so the root gives /etc/x and not
// //etc/x. A lone "." stands for the directory itself and adds nothing.
TEST(SkipMessages, PathsOnTheDrive) {
  EXPECT_EQ(JoinDrivePath("/srv", "./a/b"), "/srv/a/b");
  EXPECT_EQ(JoinDrivePath("/srv/", "./a"), "/srv/a");
  EXPECT_EQ(JoinDrivePath("/", "./etc/x"), "/etc/x");
  EXPECT_EQ(JoinDrivePath("/srv", "."), "/srv");
  EXPECT_EQ(JoinDrivePath("/srv", "SkipList.txt"), "/srv/SkipList.txt");
}

TEST(MtStatus, LoadedDoorOpenAndNoMedium) {
  const char* loaded =
      "SCSI 2 tape drive:\n"
      "File number=3, block number=0, partition=0.\n"
      "Tape block size 0 bytes. Density code 0x25 (DDS-3).\n"
      "Soft error count since last status=0\n"
      "General status bits on (81010000):\n"
      " EOF ONLINE IM_REP_EN\n";
  TapeStatus st = ParseMtStatus(loaded);
  EXPECT_TRUE(st.online);
  EXPECT_TRUE(st.eof);
  EXPECT_FALSE(st.NoMedium());
  EXPECT_EQ(st.fileNumber, 3);
  EXPECT_EQ(st.blockNumber, 0);
  EXPECT_EQ(st.softErrors, 0);
  // A count of 0 is a reading, whereas -1 means the report had no such line; the next check shows
  // the second.
  EXPECT_EQ(ParseMtStatus("Soft error count since last status=12\n").softErrors, 12);
  EXPECT_EQ(ParseMtStatus("File number=0, block number=0, partition=0.\n").softErrors, -1);
  EXPECT_EQ(ParseMtStatus("File number=5, block number=17, partition=0.\n").blockNumber, 17);

  const char* atStart = "File number=0, block number=0, partition=0.\nGeneral status bits on (41010000):\n BOT ONLINE IM_REP_EN WR_PROT\n";
  st = ParseMtStatus(atStart);
  EXPECT_TRUE(st.bot);
  EXPECT_TRUE(st.writeProtected);
  EXPECT_FALSE(st.NoMedium());

  const char* open =
      "SCSI 2 tape drive:\n"
      "File number=-1, block number=-1, partition=0.\n"
      "Tape block size 0 bytes. Density code 0x0 (default).\n"
      "Soft error count since last status=0\n"
      "General status bits on (50000):\n"
      " DR_OPEN IM_REP_EN\n";
  // With the door open mt itself reports -1 for file and block, so the sign must be read and not
  // taken for garbage.
  st = ParseMtStatus(open);
  EXPECT_TRUE(st.doorOpen);
  EXPECT_TRUE(st.NoMedium());
  EXPECT_EQ(st.fileNumber, -1);
  EXPECT_EQ(st.blockNumber, -1);

  // An empty report counts as no medium, so a silent mt is not mistaken for a loaded tape.
  EXPECT_TRUE(ParseMtStatus("").NoMedium());
}

// A file number past what an int holds is a garbled report: the position
// is not known, rather than one wrapped round to a small number.
TEST(MtStatus, AFileNumberTooLargeIsNotKnown) {
  // The first is 2^32 + 1 and would wrap to 1 in 32 bits, a believable position. The second is
  // just one past the largest int, and the third does not even fit a signed 64-bit number.
  for (const char* n : {"4294967297", "2147483648", "9999999999999999999"})
    EXPECT_EQ(ParseMtStatus(std::string("File number=") + n + ", block number=0, partition=0.\n").fileNumber, -1) << n;
  EXPECT_EQ(ParseMtStatus("File number=2147483647, block number=0, partition=0.\n").fileNumber, 2147483647);
}

TEST(Labels, RoundTripAndDamage) {
  Label l{3, "00ff00ff00ff00ff", "2026-12-22 12:00:00"};
  auto back = ParseLabel(FormatLabel(l));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->set, 3);
  EXPECT_EQ(back->id, l.id);
  EXPECT_EQ(back->created, l.created);
  // Three separate reasons to refuse: a set number past 8, no set at all, and a first line that is
  // not the cartridge heading.
  EXPECT_FALSE(ParseLabel("zob-tape cartridge\nset 9\n"));
  EXPECT_FALSE(ParseLabel("zob-tape cartridge\nid x\n"));
  EXPECT_FALSE(ParseLabel("something else\nset 1\n"));
  EXPECT_EQ(back->compression, Compression::None);
  // A label from before compression reads as uncompressed; one that names
  // a compression this program cannot write is damaged.
  l.compression = Compression::Zstd;
  back = ParseLabel(FormatLabel(l));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->compression, Compression::Zstd);
  EXPECT_FALSE(ParseLabel("zob-tape cartridge\nset 1\ncompression lzma\n"));
  // A tape's block size: none said is none known, 0 is variable records.
  EXPECT_FALSE(back->blockSize);
  // Zero has to be written out and read back as a value; a test for non-zero in FormatLabel would
  // turn variable records into an unknown size. l still carries Zstd from above, as each step
  // builds on the last.
  l.blockSize = 0;
  back = ParseLabel(FormatLabel(l));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->blockSize, 0u);
  EXPECT_EQ(ParseLabel("zob-tape cartridge\nset 1\nblocksize 512\n")->blockSize, 512u);
  for (const char* bad : {"blocksize x", "blocksize -1", "blocksize 99999999", "blocksize 0\nblocksize 0"})
    EXPECT_FALSE(ParseLabel(std::string("zob-tape cartridge\nset 1\n") + bad + "\n")) << bad;
  EXPECT_EQ(SetName(1), "Set #1");
  EXPECT_EQ(SetName(8), "Modified Files");
}

// A label that says a thing twice is damaged: it is never read as a label
// of one of the sets it names, and a value that would not read back the
// same is refused.
TEST(Labels, AFieldGivenTwiceIsDamage) {
  // Repeating the same value is refused as well, as the first text shows. The one with two
  // carriage returns repeats nothing: one is dropped as part of the line end, and the other would
  // be left inside the id.
  for (const char* text : {
           "zob-tape cartridge\nset 1\nid a\nset 1\n",
           "zob-tape cartridge\nset 2\nid a\nset 5\n",
           "zob-tape cartridge\nset 2\nid a\nid b\n",
           "zob-tape cartridge\nset 2\nlabelled x\nlabelled y\n",
           "zob-tape cartridge\nset 2\nid a\r\r\n",
           "zob-tape cartridge\nset 2\ncompression zstd\ncompression none\n",
       })
    EXPECT_FALSE(ParseLabel(text)) << text;
  auto crlf = ParseLabel("zob-tape cartridge\r\nset 2\r\nid a\r\n");
  ASSERT_TRUE(crlf);
  EXPECT_EQ(crlf->id, "a");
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
  x.members = Members();
  // Taken while x is still complete, and kept for the cuts at the end; clearing x.complete further
  // down does not change it. complete is not set above, so the check on it also relies on its
  // default being true.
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

  // Every cut before the last line is refused.
  for (size_t cut = 0; cut + 4 < text.size(); cut += 7)
    EXPECT_FALSE(ParseIndex(text.substr(0, cut))) << cut;
}

// A small letter is raised and one colon may follow, but nothing after that. The whole operand has
// to match: "10" is not read as set 1, and "é" is no letter of a drive.
TEST(Operands, DriveLettersAndSetNumbers) {
  EXPECT_EQ(ParseDriveLetter("C"), 'C');
  EXPECT_EQ(ParseDriveLetter("d"), 'D');
  EXPECT_EQ(ParseDriveLetter("E:"), 'E');
  for (const char* bad : {"", "CD", "1", ":", "C:\\", "é"}) EXPECT_FALSE(ParseDriveLetter(bad)) << bad;
  EXPECT_EQ(ParseSetNumber("1"), 1);
  EXPECT_EQ(ParseSetNumber("8"), 8);
  for (const char* bad : {"0", "9", "", "10", "-1", "x"}) EXPECT_FALSE(ParseSetNumber(bad)) << bad;
}

// A later cartridge of a set says its place and the first cartridge's id;
// a label that has one without the other is damaged.
TEST(Labels, PlaceInTheSetAndCapacity) {
  Label l{2, "00ff00ff00ff00ff", "2026-12-22 12:00:00"};
  l.capacity = 10u << 20;
  l.place = 3;
  l.first = "1234abcd";
  l.continues = "feedbeef";
  auto back = ParseLabel(FormatLabel(l));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->capacity, l.capacity);
  EXPECT_EQ(back->place, 3);
  EXPECT_EQ(back->first, l.first);
  EXPECT_EQ(back->continues, l.continues);
  // A label with no place given comes back as place 1, the first cartridge of its set.
  EXPECT_EQ(ParseLabel(FormatLabel(Label{2, "a", "b"}))->place, 1);
  // place and first must agree: from place 2 on both are needed, while place 1 may not name a
  // first cartridge, being that one itself. Zero is refused for place and for capacity.
  for (const char* bad : {"place 2", "first 1234", "place 1\nfirst 1234", "place 0\nfirst 12", "capacity 0",
                          "capacity x", "place 2\nplace 2\nfirst 1"})
    EXPECT_FALSE(ParseLabel(std::string("zob-tape cartridge\nset 1\n") + bad + "\n")) << bad;
}

// The parts of a back-up that spans cartridges, as its list of members
// names them, and those that hold a stretch of its tar stream.
TEST(ArchiveParts, RoundTripAndTheOnesHoldingAStretch) {
  ArchivePart p{2, 3, "tuesday", "00ff00ff00ff00ff", 8388608, 4194304, 4194560, std::string(64, 'a')};
  // The text has another order than the struct: the figures, then the digest, the id and last the
  // name. Blanks separate the fields, so a name with a blank in it would be one field too many and
  // is refused below.
  EXPECT_EQ(FormatArchivePart(p), "2 3 8388608 4194304 4194560 " + std::string(64, 'a') + " 00ff00ff00ff00ff tuesday");
  EXPECT_EQ(ParseArchivePart(FormatArchivePart(p)), p);
  // A part without a digest must survive the round trip too; the field cannot just be left blank,
  // or those after it would move up by one.
  p.digest.clear();
  EXPECT_EQ(ParseArchivePart(FormatArchivePart(p)), p);
  for (const char* bad : {"", "2 3 1 2 3 - id", "0 3 1 2 3 - id name", "2 3 x 2 3 - id name", "2 3 1 2 3 abc id name",
                          "2 3 1 2 3 - id two names"})
    EXPECT_FALSE(ParseArchivePart(bad)) << bad;

  // Each part gives its start in the stream and its length, so these three cover 0 to 100, 100 to
  // 200 and 200 to 250 without a gap.
  const std::vector<ArchivePart> parts = {{1, 1, "a", "1", 0, 100, 0, ""},
                                          {2, 2, "b", "2", 100, 100, 0, ""},
                                          {3, 3, "c", "3", 200, 50, 0, ""}};
  auto numbers = [&](uint64_t from, uint64_t to) {
    std::vector<int> n;
    for (const ArchivePart& q : PartsHolding(parts, from, to)) n.push_back(q.number);
    return n;
  };
  EXPECT_EQ(numbers(0, 10), std::vector<int>{1});
  EXPECT_EQ(numbers(99, 101), (std::vector<int>{1, 2}));
  // The end of a stretch is not part of it: 100 to 200 touches neither the part that ends at 100
  // nor the one that starts at 200, whereas 99 to 101 needs both sides of the boundary.
  EXPECT_EQ(numbers(100, 200), std::vector<int>{2});
  EXPECT_EQ(numbers(150, 250), (std::vector<int>{2, 3}));
  EXPECT_EQ(numbers(0, 250), (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace zobtape
