/*
 * Checks the values read from the built-in configuration block and the search for such a block
 * inside a file. The search must return the byte offset of the first whole copy, nothing when
 * there is none, and throw FatalError when the file cannot be read. The search tests write filler
 * and a 43-byte key into a temporary working directory, with the key placed around the edges of
 * 4096-byte buffers.
 */
#include "app/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "base/program_exit.h"
#include "console/console.h"
#include "model/config_fixture.h"
#include "model/run_fixture.h"
#include "model/run_state.h"

namespace zob {
namespace {

using testing::Block;
using testing::Junk;
using testing::WriteFileText;

// The digits 61901 line up with the values checked below: 6, 19, 0 and 1.
TEST(ConfigBlock, BuiltInValues) {
  EXPECT_EQ(BuiltInConfig(), Block("61901"));
  RunState rs;
  ReadConfiguration(rs);
  EXPECT_EQ(rs.ConfigText, Block("61901"));
  EXPECT_EQ(rs.rotation.highestSet, 6);
  EXPECT_EQ(rs.TapeTypeIndex, 19);
  EXPECT_EQ(rs.ScheduleIndex, 0);
  EXPECT_EQ(rs.TapeSoftwareIndex, 1);
  EXPECT_EQ(rs.MaxHighestSet, 6);
  EXPECT_EQ(rs.WindowTop, 5);
  EXPECT_EQ(rs.SkipListName, ":\\SkipList.txt");
}

class BlockSearch : public ::testing::Test {
 protected:
  testing::TempCwd cwd;
  const std::string key = Block("61901");
};

TEST_F(BlockSearch, FindsTheFirstWholeMatch) {
  // The offsets fit buffers of 4096 bytes that overlap by the 43 bytes of the block, so the second
  // starts at 4053. 4096 - 42 = 4054 is then one byte into it, and a block at 4053 + 4096 - 10 =
  // 8139 has 10 bytes inside it and 33 beyond.
  const struct {
    const char* name;
    size_t before;  // bytes before the block
    size_t after;   // bytes after it
    int copies;
    std::optional<int64_t> want;
  } cases[] = {
      {"at the start", 0, 100, 1, 0},
      {"ends at the last byte of the first buffer", 4096 - 43, 500, 1, 4096 - 43},
      {"20 bytes before the end of the first buffer", 4096 - 20, 500, 1, 4096 - 20},
      {"one byte into the second buffer", 4096 - 42, 500, 1, 4096 - 42},
      {"across the end of the second buffer", 4053 + 4096 - 10, 10, 1, 4053 + 4096 - 10},
      {"at the very end of the file", 9000, 0, 1, 9000},
      {"two copies: the first", 5000, 7000, 2, 5000},
      {"in a file shorter than a buffer", 17, 3, 1, 17},
      {"nowhere", 9000, 0, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = Junk(c.before);
    for (int i = 0; i < c.copies; ++i) text += key + Junk(i == 0 ? c.after : 50, 2);
    if (c.copies == 0) text += Junk(c.after, 3);
    WriteFileText("f", text);
    EXPECT_EQ(FindBlockInFile("f", key), c.want);
  }
}

TEST_F(BlockSearch, PartialBlockAtTheEndIsNotAMatch) {
  WriteFileText("f", Junk(8000) + key.substr(0, 42));
  EXPECT_EQ(FindBlockInFile("f", key), std::nullopt);
  // The x takes the place of the 43rd byte, so a match fails at its last byte and the search must
  // still find the whole copy right behind it.
  WriteFileText("f", Junk(8000) + key.substr(0, 42) + "x" + key);
  EXPECT_EQ(FindBlockInFile("f", key), 8000 + 43);
}

TEST_F(BlockSearch, LargeFile) {
  const size_t size = 24u << 20;
  std::string text = Junk(size);
  // The replacement has the same length, so the file stays at 24 MiB. The block starts 7 bytes
  // before a multiple of 4096 and so crosses it.
  text.replace(size - 4096 * 3 - 7, key.size(), key);
  WriteFileText("big", text);
  EXPECT_EQ(FindBlockInFile("big", key), static_cast<int64_t>(size - 4096 * 3 - 7));
}

TEST_F(BlockSearch, UnreadableFileIsAnError) {
  EXPECT_THROW(FindBlockInFile("missing", key), FatalError);
  // On POSIX systems a directory can be opened for reading but not read, so a failed read must
  // throw as well instead of passing for the end of the file.
  std::filesystem::create_directory("dir");
  EXPECT_THROW(FindBlockInFile("dir", key), FatalError);
}

}  // namespace
}  // namespace zob
