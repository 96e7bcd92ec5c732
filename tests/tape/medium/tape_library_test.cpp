/*
 * Feeds ParseMtxStatus whole status texts of a tape changer and checks which slot the drive was
 * loaded from and which storage slots it lists as full.
 */
#include "tape/medium/tape_library.h"

#include <gtest/gtest.h>

namespace zobtape {
namespace {

TEST(MtxStatus, TheLoadedSlotAndTheFullOnes) {
  struct Case {
    const char* name;
    const char* text;
    int loadedFrom;
    // Slot 4 of the first text is full too, but as an import/export slot it is left out.
    std::vector<int> full;
  } cases[] = {
      {"loaded from slot 2",
       "  Storage Changer /dev/sg3:1 Drives, 4 Slots ( 1 Import/Export )\n"
       "Data Transfer Element 0:Full (Storage Element 2 Loaded):VolumeTag = SET002\n"
       "      Storage Element 1:Full :VolumeTag=SET001\n"
       "      Storage Element 2:Empty\n"
       "      Storage Element 3:Full \n"
       "      Storage Element 4 IMPORT/EXPORT:Full :VolumeTag=CLN001\n",
       2,
       {1, 3}},
      {"empty drive",
       "Data Transfer Element 0:Empty\n      Storage Element 1:Full\n      Storage Element 2:Empty\n",
       0,
       {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto slots = ParseMtxStatus(c.text);
    ASSERT_TRUE(slots);
    EXPECT_EQ(slots->loadedFrom, c.loadedFrom);
    EXPECT_EQ(slots->full, c.full);
  }
  // Text without element lines gives no result, whereas an empty drive gives one with loadedFrom
  // 0.
  EXPECT_FALSE(ParseMtxStatus("mtx: cannot open SCSI device '/dev/changer'\n"));
  EXPECT_FALSE(ParseMtxStatus(""));
}

}  // namespace
}  // namespace zobtape
