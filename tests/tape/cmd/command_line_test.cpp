// The operands of zob-tape's commands: each reading gives a request, or
// bad input with its reason, never another failure.
#include "tape/cmd/command_line.h"

#include <gtest/gtest.h>

#include "tape/format/error.h"
#include "tape/format/label.h"

namespace zobtape {
namespace {

TEST(RestoreOperands, OptionsNamesAndBadInput) {
  // The words after the options are names, and "--" ends the options, so "-b" is a name rather
  // than an unknown option. Names come back with "./" in front, as members are listed, the drive
  // letter as a capital without its colon, and ".." is resolved in the directory.
  RestoreRequest rq =
      ParseRestore({"--drive", "d:", "-n", "12", "--force", "--to", "/srv/x/../y", "a", "--", "-b"});
  EXPECT_EQ(rq.drive, 'D');
  EXPECT_EQ(rq.archive, 12);
  EXPECT_TRUE(rq.force);
  EXPECT_EQ(rq.to, "/srv/y");
  EXPECT_EQ(rq.names, (std::vector<std::string>{"./a", "./-b"}));

  // The archive number is refused at 0 and at 10000. An option that takes a value is refused when
  // it is the last word.
  const std::vector<std::vector<std::string>> bad = {
      {"--drive"},
      {"--drive", "7"},
      {"--archive", "0"},
      {"--archive", "10000"},
      {"--archive", "x"},
      {"--unknown"},
      {"--to"},
      // An empty directory has no absolute path: bad input, not a failure
      // of the file system's functions.
      {"--to", ""},
      {"--to", "", "--to", ""},
  };
  // A failure prints how many words the case had, not the words.
  for (const auto& words : bad) EXPECT_THROW(ParseRestore(words), BadInput) << words.size();
}

TEST(OtherOperands, BackupListAndLabel) {
  // The operands stay as text and in the order given; only the options are taken out.
  BackupRequest b = ParseBackup({"-a", "--modified", "C", "2"});
  EXPECT_TRUE(b.append);
  EXPECT_TRUE(b.modified);
  EXPECT_EQ(b.operands, (std::vector<std::string>{"C", "2"}));
  EXPECT_THROW(ParseBackup({"--everything"}), BadInput);

  // No operand reads as 0, so a typed "0" has to be refused: it could not be told from no number
  // at all.
  EXPECT_EQ(ParseListNumber({}), 0u);
  EXPECT_EQ(ParseListNumber({"3"}), 3u);
  for (const auto& words : std::vector<std::vector<std::string>>{{"0"}, {"-1"}, {"1", "2"}, {""}})
    EXPECT_THROW(ParseListNumber(words), BadInput);
  const ListRequest all = ParseListRequest({"--drive", "d", "--all", "2"});
  EXPECT_TRUE(all.all);
  EXPECT_EQ(all.drive, 'D');
  EXPECT_EQ(all.number, 2u);
  // The first case shows that a drive is accepted only together with --all; the others lack the
  // drive's letter, give two letters, use an unknown option or ask for number 0.
  for (const auto& words : std::vector<std::vector<std::string>>{{"--drive", "C"},
                                                                 {"--all", "--drive"},
                                                                 {"--all", "--drive", "CC"},
                                                                 {"--all", "--tree"},
                                                                 {"--all", "0"}})
    EXPECT_THROW(ParseListRequest(words), BadInput);

  EXPECT_EQ(ParseLabelRequest({"8"}).set, 8);
  // Compression left out stays empty, which differs from an explicit none.
  EXPECT_FALSE(ParseLabelRequest({"8"}).compression);
  EXPECT_EQ(ParseLabelRequest({"--compression=none", "2"}).compression, Compression::None);
  EXPECT_EQ(ParseLabelRequest({"2", "--compression=zstd"}).compression, Compression::Zstd);
  // A set is required, one only, from 1 to 8, and --compression needs its value after an equals
  // sign.
  for (const auto& words : std::vector<std::vector<std::string>>{{},
                                                                 {"9"},
                                                                 {"0"},
                                                                 {"1", "2"},
                                                                 {"1", "--compression=gzip"},
                                                                 {"1", "--compression"},
                                                                 {"1", "--fast"}})
    EXPECT_THROW(ParseLabelRequest(words), BadInput);
}

// A cartridge's capacity: bytes, or a number with a binary unit; too small
// a one (less than a frame or two of the archive) is refused.
TEST(LabelOperands, Capacity) {
  // 10M is 10 * 1048576 = 10485760 bytes, the smallest size accepted here. Units may be small or
  // capital letters, and a bare number counts bytes.
  const struct {
    const char* text;
    uint64_t bytes;
  } good[] = {{"10M", 10u << 20},
              {"2g", uint64_t{2} << 30},
              {"1T", uint64_t{1} << 40},
              {"20000000", 20000000},
              {"10240K", 10u << 20}};
  for (const auto& k : good) EXPECT_EQ(ParseCapacity(k.text), k.bytes) << k.text;
  // 10485759 is one byte below 10M. 99999999999T would be about 1.1e23 bytes, more than 64 bits
  // can hold, so it must be refused instead of wrapping round to a size that looks valid.
  // Fractions, signs and two-letter units are refused as well.
  for (const char* bad : {"", "M", "9M", "10485759", "-10M", "10MB", "1.5G", "99999999999T", "x"})
    EXPECT_THROW(ParseCapacity(bad), BadInput) << bad;
  // Unlike --compression, the capacity may be the next word or follow an equals sign, before or
  // after the set.
  EXPECT_EQ(ParseLabelRequest({"--capacity", "700M", "3"}).capacity, uint64_t{700} << 20);
  EXPECT_EQ(ParseLabelRequest({"3", "--capacity=1G"}).capacity, uint64_t{1} << 30);
  EXPECT_FALSE(ParseLabelRequest({"3"}).capacity);
  EXPECT_THROW(ParseLabelRequest({"3", "--capacity"}), BadInput);
}

}  // namespace
}  // namespace zobtape
