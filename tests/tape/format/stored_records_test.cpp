// The records zob-tape keeps on its cartridges, written exactly as every
// cartridge so far holds them, and read back to the same values: what a
// writer and a reader of a record agree on is what old cartridges hold.
#include "tape/format/base_record.h"
#include "tape/format/catalogue.h"
#include "tape/format/digest.h"
#include "tape/format/fields.h"
#include "tape/format/index.h"
#include "tape/format/label.h"

#include <gtest/gtest.h>

#include <functional>

namespace zobtape {
namespace {

// A text ended by the check line its writer puts last.
std::string Checked(const std::string& lines, const std::string& after = "") {
  // The digest covers the lines before it, with the newline of the last one. What is passed as
  // after follows the check line and is not covered, as with the closing end of a catalogue.
  return lines + "check " + Sha256Hex(lines) + "\n" + after;
}

// Stand as SHA-256 digests in the records: 64 characters each, and a, b and c are hexadecimal
// digits.
const std::string kA(64, 'a'), kB(64, 'b'), kC(64, 'c');

Label CompressedLabel() {
  Label l;
  l.set = 3;
  l.id = "4f2a9c";
  l.created = "2026-12-22 14:05:09";
  l.compression = Compression::Zstd;
  // Zero is a value here and gets its own blocksize line; an empty blockSize writes none.
  l.blockSize = 0;
  return l;
}

// Filled by position: set, cartridge, id, archive number, date.
BaseRecord Base() { return {1, "monday", "4f2a9c", 2, "2026-12-21 02:00:00"}; }

// Two settings add lines to the head: complete set to false writes "ended early", and the base
// writes five lines that start with base-.
Index ModifiedHead() {
  Index x;
  x.drive = 'D';
  x.dir = "/home/user files";
  x.modified = true;
  x.set = 8;
  x.date = "2026-12-22 14:05:09";
  x.bytes = 655360;
  x.files = 2;
  x.complete = false;
  x.base = Base();
  return x;
}

// The first entry has a number and a file and nothing else, yet its text also has a kind line,
// since kind is written even where drive, set and date are left out.
Catalogue TwoEntries() {
  CatalogueEntry old;
  old.number = 1;
  old.file = "0001";
  CatalogueEntry full;
  full.number = 2;
  full.file = "0002";
  full.drive = 'C';
  full.set = 2;
  full.date = "2026-12-22 12:00:00";
  full.indexDigest = kC;
  full.compression = Compression::Zstd;
  full.tarBytes = 10240;
  // Five bytes in blocks of four make two blocks, of 4 bytes and 1, hence two block digests. The
  // whole form picks the name of the line for kA: sha256-of-blocks here, sha256 for OfBytes.
  full.digest = ArchiveDigest{5, 4, kA, {kB, kB}, WholeForm::OfBlocks};
  return Catalogue{{old, full}};
}

// Read back and written again: the same text, so nothing read was lost.
std::string Label2(const std::string& t) {
  // A text that does not parse comes back empty, which can never equal the expected text, so a
  // refusal shows up as a failed comparison. The three helpers below do the same.
  auto l = ParseLabel(t);
  return l ? FormatLabel(*l) : "";
}
std::string Base2(const std::string& t) {
  auto b = ParseBase(t);
  return b ? FormatBase(*b) : "";
}
std::string Catalogue2(const std::string& t) {
  auto c = ParseCatalogue(t);
  return c ? FormatCatalogue(*c) : "";
}
std::string Head2(const std::string& t) {
  size_t next = 0;
  auto h = ParseIndexHead(SplitLines(t), next);
  // The count is passed beside the header because the two are kept apart in the parsed head: an
  // Index that is a header alone has no members to count.
  return h ? FormatIndexHeader(h->header, h->count) : "";
}

// Each case pins a record from both sides: the writer must give exactly the fixed text, and the
// reader must take that text and lose nothing that the writer would put back. Changing an expected
// text here means that cartridges already written no longer match it.
TEST(StoredRecords, WrittenAsCartridgesHoldThemAndReadBackTheSame) {
  struct Case {
    const char* what;
    std::string written, expected;
    std::function<std::string(const std::string&)> readAndWriteAgain;
  };
  Label plain = CompressedLabel();
  plain.compression = Compression::None;
  // With no compression and no known block size, neither line is written, so the label ends after
  // its date.
  plain.blockSize.reset();
  Index fullHead = ModifiedHead();
  // The kind line follows modified and not the set number: the head below says kind full beside
  // set 8.
  fullHead.modified = false;
  fullHead.complete = true;
  fullHead.base.reset();
  CatalogueEntry ofBytes = TwoEntries().entries[1];
  // Renumbered because it stands alone in its catalogue. Its file stays 0002, so the number and
  // the file name are independent of each other.
  ofBytes.number = 1;
  ofBytes.digest->wholeForm = WholeForm::OfBytes;
  const Case cases[] = {
      {"a label with every field", FormatLabel(CompressedLabel()),
       Checked("zob-tape cartridge\nset 3\nid 4f2a9c\nlabelled 2026-12-22 14:05:09\ncompression "
               "zstd\nblocksize 0\n"),
       Label2},
      {"a label of an uncompressed cartridge", FormatLabel(plain),
       Checked("zob-tape cartridge\nset 3\nid 4f2a9c\nlabelled 2026-12-22 14:05:09\n"), Label2},
      {"a base record", FormatBase(Base()),
       "set 1\ncartridge monday\nid 4f2a9c\narchive 2\ndate 2026-12-21 02:00:00\n", Base2},
      {"the head of a modified back-up ended early", FormatIndexHeader(ModifiedHead(), 7),
       "zob-tape archive\nformat 2\ndrive D\ndir /home/user files\nkind modified\nset 8\n"
       "date 2026-12-22 14:05:09\nbytes 655360\nfiles 2\nended early\nbase-set 1\nbase-cartridge monday\n"
       "base-id 4f2a9c\nbase-archive 2\nbase-date 2026-12-21 02:00:00\nmembers 7\n",
       Head2},
      {"the head of a full back-up", FormatIndexHeader(fullHead, 0),
       "zob-tape archive\nformat 2\ndrive D\ndir /home/user files\nkind full\nset 8\n"
       "date 2026-12-22 14:05:09\nbytes 655360\nfiles 2\nmembers 0\n",
       Head2},
      {"a catalogue", FormatCatalogue(TwoEntries()),
       Checked("zob-tape catalogue\narchive 1\nfile 0001\nkind full\nend archive\narchive 2\nfile 0002\n"
               "drive C\nkind full\nset 2\ndate 2026-12-22 12:00:00\nindex-sha256 " +
                   kC + "\ncompression zstd\ntar-bytes 10240\nbytes 5\nblock-size 4\nsha256-of-blocks " + kA +
                   "\nblock " + kB + "\nblock " + kB + "\nend archive\n",
               "end\n"),
       Catalogue2},
      {"a catalogue with a digest of the bytes", FormatCatalogue(Catalogue{{ofBytes}}),
       Checked(
           "zob-tape catalogue\narchive 1\nfile 0002\ndrive C\nkind full\nset 2\ndate 2026-12-22 12:00:00\n"
           "index-sha256 " +
               kC + "\ncompression zstd\ntar-bytes 10240\nbytes 5\nblock-size 4\nsha256 " + kA + "\nblock " +
               kB + "\nblock " + kB + "\nend archive\n",
           "end\n"),
       Catalogue2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.written, c.expected);
    // Reads the fixed text and not c.written, so the reader is tested against it even when the
    // writer has gone wrong.
    EXPECT_EQ(c.readAndWriteAgain(c.expected), c.expected);
  }
}

// The head of an index read back: its fields, its base, its count and the
// line its members start at.
TEST(StoredRecords, AnIndexHeadReadsBackWithItsBase) {
  // The head promises 7 members and one line follows. Parsing the head reports the count as it
  // stands and does not hold it against the lines after it.
  const std::string text = FormatIndexHeader(ModifiedHead(), 7) + "-\t1\t0\t-rw-r--r--\troot/root\tt\t./a\n";
  const auto lines = SplitLines(text);
  size_t next = 0;
  const auto head = ParseIndexHead(lines, next);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->format, kIndexFormat);
  EXPECT_EQ(head->count, 7u);
  // next is left at the first line after the head, which here is the last line: SplitLines adds no
  // empty line for the final newline.
  EXPECT_EQ(next, lines.size() - 1);
  const Index& x = head->header;
  EXPECT_EQ(x.drive, 'D');
  EXPECT_EQ(x.dir, "/home/user files");
  EXPECT_TRUE(x.modified);
  EXPECT_EQ(x.set, 8);
  EXPECT_EQ(x.date, "2026-12-22 14:05:09");
  EXPECT_EQ(x.bytes, 655360u);
  EXPECT_EQ(x.files, 2u);
  EXPECT_FALSE(x.complete);
  // Compared as an optional, so a head that came back without a base fails here too.
  EXPECT_EQ(x.base, Base());
}

// Fields come in any order; what each record may lack, or hold twice, or
// hold that it does not know, is as it always was.
TEST(StoredRecords, WhatEachRecordAccepts) {
  struct Case {
    const char* what;
    bool reads, expected;
  };
  // Has neither a format line nor a members line. The cases add the members line themselves, and
  // those that read show that the format line may be absent.
  const std::string head = "zob-tape archive\nkind full\ndrive C\n";
  auto headReads = [](const std::string& text) {
    size_t next = 0;
    return ParseIndexHead(SplitLines(text), next).has_value();
  };
  // The records differ in what they let pass. An unknown line is refused in a label and a base but
  // skipped in an index head; a repeated field is refused in a catalogue entry, while in a base
  // the later one wins. One CR before the newline belongs to the line end, so a second is part of
  // the value and refused. The label and catalogue texts that read here have no check line, so its
  // absence alone is no damage.
  const Case cases[] = {
      {"a label's fields in another order", ParseLabel("zob-tape cartridge\nid a\nset 2\n").has_value(),
       true},
      {"a label without its set", ParseLabel("zob-tape cartridge\nid a\nlabelled x\n").has_value(), false},
      {"a label with a line it does not know", ParseLabel("zob-tape cartridge\nset 2\nowner x\n").has_value(),
       false},
      {"a label line without a value", ParseLabel("zob-tape cartridge\nset 2\nid\n").has_value(), false},
      {"a label with an empty id", ParseLabel("zob-tape cartridge\nset 2\nid \n").has_value(), true},
      {"a base's fields in another order", ParseBase("date d\narchive 0\nset 2\n").has_value(), true},
      {"a base without its archive", ParseBase("set 1\ndate d\n").has_value(), false},
      {"a base without its date", ParseBase("set 1\narchive 1\n").has_value(), false},
      {"a base with a line it does not know", ParseBase("set 1\narchive 1\ndate d\nx y\n").has_value(),
       false},
      {"a base with a field twice: the last holds",
       ParseBase("set 1\narchive 1\ndate d\nset 2\n") ==
           std::optional<BaseRecord>(BaseRecord{2, "", "", 1, "d"}),
       true},
      {"a base whose value ends in a CR of its own", ParseBase("set 1\narchive 1\ndate d\r\r\n").has_value(),
       false},
      {"a base written with CR LF line ends", ParseBase("set 1\r\narchive 1\r\ndate d\r\n").has_value(),
       true},
      {"a base with an archive past 9999", ParseBase("set 1\narchive 10000\ndate d\n").has_value(), false},
      {"an index head with a line it does not know", headReads(head + "colour blue\nmembers 0\n"), true},
      {"an index head of an unknown set", headReads(head + "set 0\nmembers 0\n"), true},
      {"an index head of a later format", headReads(head + "format 3\nmembers 0\n"), false},
      {"an index head without its count", headReads(head), false},
      {"an index head with a damaged base", headReads(head + "base-set 1\nmembers 0\n"), false},
      {"a catalogue entry with a field twice",
       ParseCatalogue("zob-tape catalogue\narchive 1\nfile 0001\nfile 0001\nend archive\nend\n").has_value(),
       false},
      {"a catalogue entry with both whole digests",
       ParseCatalogue("zob-tape catalogue\narchive 1\nfile 0001\nbytes 1\nblock-size 4\nsha256 " + kA +
                      "\nsha256-of-blocks " + kA + "\nblock " + kB + "\nend archive\nend\n")
           .has_value(),
       false},
      {"a catalogue entry with a block before its digest",
       ParseCatalogue("zob-tape catalogue\narchive 1\nfile 0001\nblock " + kB +
                      "\nbytes 1\nblock-size 4\nsha256 " + kA + "\nend archive\nend\n")
           .has_value(),
       false},
      {"a catalogue entry of an old archive: its file alone",
       ParseCatalogue("zob-tape catalogue\narchive 1\nfile 0001\nend archive\nend\n").has_value(), true},
  };
  // The parsing was done while the table was built; what is left is to compare the outcomes.
  for (const Case& c : cases) EXPECT_EQ(c.reads, c.expected) << c.what;
}

}  // namespace
}  // namespace zobtape
