// What mt says of the drive.
#include "tape/format/mt_status.h"

#include <gtest/gtest.h>

namespace zobtape {
namespace {

// The flags come from the words under the status bits line, the numbers from the lines above. A
// soft error count of 0 is a reported figure, while -1 means that the report gave none.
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
  // A report of a single line is enough: each figure is found by its own words, not by its place
  // in the full text.
  EXPECT_EQ(ParseMtStatus("Soft error count since last status=12\n").softErrors, 12);
  EXPECT_EQ(ParseMtStatus("File number=0, block number=0, partition=0.\n").softErrors, -1);
  EXPECT_EQ(ParseMtStatus("File number=5, block number=17, partition=0.\n").blockNumber, 17);

  const char* atStart =
      "File number=0, block number=0, partition=0.\nGeneral status bits on (41010000):\n BOT ONLINE "
      "IM_REP_EN WR_PROT\n";
  // The whole status is replaced, so no flag of the loaded tape carries over.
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
  st = ParseMtStatus(open);
  EXPECT_TRUE(st.doorOpen);
  EXPECT_TRUE(st.NoMedium());
  // The report itself says -1 here, and the sign is read with the number.
  EXPECT_EQ(st.fileNumber, -1);
  EXPECT_EQ(st.blockNumber, -1);

  EXPECT_TRUE(ParseMtStatus("").NoMedium());
}

// A file number past what an int holds is a garbled report: the position
// is not known, rather than one wrapped round to a small number.
TEST(MtStatus, AFileNumberTooLargeIsNotKnown) {
  // 4294967297 is 2^32 + 1 and would wrap to file 1 in 32 bits; 2147483648 is the first number
  // past an int.
  for (const char* n : {"4294967297", "2147483648", "9999999999999999999"})
    EXPECT_EQ(ParseMtStatus(std::string("File number=") + n + ", block number=0, partition=0.\n").fileNumber,
              -1)
        << n;
  EXPECT_EQ(ParseMtStatus("File number=2147483647, block number=0, partition=0.\n").fileNumber, 2147483647);
}

}  // namespace
}  // namespace zobtape
