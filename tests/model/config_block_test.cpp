#include "model/config_block.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "base/program_exit.h"
#include "console/console.h"
#include "model/run_fixture.h"
#include "model/run_state.h"
#include "ui/exit_reminder.h"

namespace zob {
namespace {

using testing::ReadFileText;
using testing::WriteFileText;

// Bytes that cannot form the block by chance.
std::string Junk(size_t n, unsigned seed = 1) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(128 + gen() % 128);  // never ASCII
  return s;
}

std::string Block(const std::string& values) {
  std::string text = std::string("~zob") + "Cfg~";
  for (int i = 0; i < 15; ++i) text += "$%";
  return text + values;
}

bool ScreenShows(const std::string& text) {
  for (int r = 1; r <= kRows; ++r) {
    std::string row;
    for (int c = 1; c <= kCols; ++c) row += static_cast<char>(ReadCell(r, c, false));
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(ConfigBlock, BuiltInValues) {
  EXPECT_EQ(BuiltInConfig(), Block("61901"));
  ResetRunState();
  ReadConfiguration();
  const RunState& rs = RS();
  EXPECT_EQ(rs.ConfigText, Block("61901"));
  EXPECT_EQ(rs.HighestSet, 6);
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
  WriteFileText("f", Junk(8000) + key.substr(0, 42) + "x" + key);
  EXPECT_EQ(FindBlockInFile("f", key), 8000 + 43);
}

TEST_F(BlockSearch, LargeFile) {
  const size_t size = 24u << 20;
  std::string text = Junk(size);
  text.replace(size - 4096 * 3 - 7, key.size(), key);
  WriteFileText("big", text);
  EXPECT_EQ(FindBlockInFile("big", key), static_cast<int64_t>(size - 4096 * 3 - 7));
}

TEST_F(BlockSearch, UnreadableFileIsAnError) {
  EXPECT_THROW(FindBlockInFile("missing", key), FatalError);
  std::filesystem::create_directory("dir");
  EXPECT_THROW(FindBlockInFile("dir", key), FatalError);
}

class SaveConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = testing::InstallRecordingBackend();
    const char* path = std::getenv("PATH");
    oldPath = path ? path : "";
    std::filesystem::create_directory("emptybin");
    ::setenv("PATH", (cwd.dir() + "/emptybin").c_str(), 1);
    ResetRunState();
    ReadConfiguration();
    original = Junk(10000) + Block("61901") + Junk(5000, 7);
  }
  void TearDown() override { ::setenv("PATH", oldPath.c_str(), 1); }
  void Executable(const std::string& path, const std::string& content, mode_t mode = 0751) {
    WriteFileText(path, content);
    ::chmod(path.c_str(), mode);
  }
  int SaveExitCode() {
    try {
      SaveConfiguration();
    } catch (const ProgramExit& e) {
      return e.code;
    }
    return -1;
  }
  std::string Patched(const std::string& values) const {
    std::string s = original;
    return s.replace(10000, 43, Block(values));
  }

  testing::TempCwd cwd;
  std::shared_ptr<testing::RecordingBackend> backend;
  std::string oldPath;
  std::string original;
};

TEST_F(SaveConfig, TwoSavesPatchOnlyTheBlockAndKeepPermissions) {
  Executable("zob", original);
  RunState& rs = RS();
  rs.HighestSet = 3;
  rs.TapeTypeIndex = 7;
  rs.ScheduleIndex = 2;
  rs.TapeSoftwareIndex = 4;
  EXPECT_EQ(SaveExitCode(), -1);
  EXPECT_EQ(ReadFileText("zob"), Patched("30724"));
  EXPECT_EQ(rs.ConfigText, Block("30724"));

  rs.TapeTypeIndex = 19;
  rs.HighestSet = 0;
  EXPECT_EQ(SaveExitCode(), -1);  // found by the text the first save wrote
  EXPECT_EQ(ReadFileText("zob"), Patched("01924"));
  EXPECT_EQ(rs.ConfigText, Block("01924"));

  struct stat st {};
  ASSERT_EQ(::stat("zob", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                          std::filesystem::directory_iterator{}),
            2);  // zob and emptybin: no temporary file left
  EXPECT_EQ(backend->bells, 0);
}

TEST_F(SaveConfig, FoundOnThePathAfterTheCurrentDirectory) {
  std::filesystem::create_directories("a");
  std::filesystem::create_directories("b");
  Executable("b/zob", original);
  ::setenv("PATH", (cwd.dir() + "/a:" + cwd.dir() + "/b").c_str(), 1);
  RS().ScheduleIndex = 5;
  EXPECT_EQ(SaveExitCode(), -1);
  EXPECT_EQ(ReadFileText("b/zob"), Patched("61951"));
}

TEST_F(SaveConfig, SymbolicLinkIsFollowed) {
  std::filesystem::create_directories("real");
  Executable("real/zob-1.4", original, 0700);
  std::filesystem::create_symlink("real/zob-1.4", "zob");
  RS().TapeTypeIndex = 3;
  EXPECT_EQ(SaveExitCode(), -1);
  EXPECT_TRUE(std::filesystem::is_symlink("zob"));
  EXPECT_EQ(ReadFileText("real/zob-1.4"), Patched("60301"));
  struct stat st {};
  ASSERT_EQ(::stat("real/zob-1.4", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(SaveConfig, TenthTapeSoftwareReportsLengthsAndEndsWith0) {
  Executable("zob", original);
  RS().TapeSoftwareIndex = 10;
  EXPECT_EQ(SaveExitCode(), 0);
  EXPECT_EQ(ReadFileText("zob"), original);
  EXPECT_EQ(RS().ConfigText, Block("61901"));
  const std::string dash(2, static_cast<char>(196));
  EXPECT_TRUE(ScreenShows("Error matching lengths " + dash + " 44 <> 43 "));
  EXPECT_TRUE(ScreenShows("This should never happen!"));
  EXPECT_TRUE(ScreenShows(TheSupportContact().reportLine));
  EXPECT_TRUE(ScreenShows("Original [" + Block("61901") + "]"));
  EXPECT_TRUE(ScreenShows("New str  [" + Block("619010") + "]"));
  EXPECT_EQ(backend->bells, 1);
}

TEST_F(SaveConfig, ADifferentZobEndsWith0) {
  Executable("zob", Junk(3000) + Block("21203") + Junk(3000));
  std::filesystem::create_directories("b");
  Executable("b/zob", original);  // the right one, but later on the path
  ::setenv("PATH", (cwd.dir() + "/b").c_str(), 1);
  const std::string before = ReadFileText("zob");
  EXPECT_EQ(SaveExitCode(), 0);
  EXPECT_EQ(ReadFileText("zob"), before);
  EXPECT_EQ(ReadFileText("b/zob"), original);
  EXPECT_TRUE(ScreenShows("Couldn't find configuration in EXE file!"));
  EXPECT_TRUE(ScreenShows("Please re-load zob from your original floppy disk."));
  EXPECT_EQ(backend->bells, 1);
}

TEST_F(SaveConfig, NoZobAnywhereSavesNothing) {
  backend->Key(keys::Enter);
  RS().HighestSet = 2;
  EXPECT_EQ(SaveExitCode(), -1);
  // The box's word wrap closes up the double blank.
  EXPECT_TRUE(backend->EverShowed("Couldn't find zob in your path! Set-up not saved."));
  EXPECT_EQ(RS().ConfigText, Block("61901"));
  EXPECT_EQ(RS().HighestSet, 2);  // stays in force for this run
  EXPECT_EQ(backend->bells, 1);
}

TEST_F(SaveConfig, FailedWriteGetsABoxAndChangesNothing) {
  Executable("zob", original);
  backend->Key(keys::Enter);
  RS().HighestSet = 2;
  {
    testing::FileSizeLimit full(4096);
    EXPECT_EQ(SaveExitCode(), -1);
  }
  EXPECT_TRUE(backend->EverShowed("Set-up not saved"));
  EXPECT_TRUE(backend->Done());
  EXPECT_EQ(ReadFileText("zob"), original);
  EXPECT_EQ(RS().ConfigText, Block("61901"));
  EXPECT_EQ(RS().HighestSet, 2);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                          std::filesystem::directory_iterator{}),
            2);
}

}  // namespace
}  // namespace zob
