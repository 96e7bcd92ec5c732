#include "screens/config_save.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/config_file.h"
#include "console/console.h"
#include "model/config_block.h"
#include "model/config_fixture.h"
#include "model/run_fixture.h"
#include "model/run_state.h"
#include "ui/exit_reminder.h"

namespace zob {
namespace {

Console& con = TestConsole();

using testing::Block;
using testing::Junk;
using testing::ReadFileText;
using testing::WriteFileText;

bool ScreenShows(const std::string& text) {
  for (int r = 1; r <= kRows; ++r) {
    std::string row;
    for (int c = 1; c <= kCols; ++c) row += static_cast<char>(con.ReadCell(r, c, false));
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

class SaveConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = testing::InstallRecordingBackend();
    const char* path = std::getenv("PATH");
    oldPath = path ? path : "";
    std::filesystem::create_directory("emptybin");
    ::setenv("PATH", (cwd.dir() + "/emptybin").c_str(), 1);
    ReadConfiguration(rs);
    original = Junk(10000) + Block("61901") + Junk(5000, 7);
  }
  void TearDown() override { ::setenv("PATH", oldPath.c_str(), 1); }
  void Executable(const std::string& path, const std::string& content, mode_t mode = 0751) {
    WriteFileText(path, content);
    ::chmod(path.c_str(), mode);
  }
  // 0 when the report ends the program (with 0), else -1.
  int SaveExitCode() {
    return ReportConfigSave(con, rs, WriteConfiguration(rs, ownExecutable)) == SaveReport::EndProgram ? 0
                                                                                                      : -1;
  }
  std::string Patched(const std::string& values) const {
    std::string s = original;
    return s.replace(10000, 43, Block(values));
  }

  testing::TempCwd cwd;
  std::shared_ptr<testing::RecordingBackend> backend;
  std::string oldPath;
  std::string original;
  std::string ownExecutable;  // none: the path is searched
  RunState rs;
};

TEST_F(SaveConfig, TwoSavesPatchOnlyTheBlockAndKeepPermissions) {
  Executable("zob", original);
  rs.rotation.highestSet = 3;
  rs.TapeTypeIndex = 7;
  rs.ScheduleIndex = 2;
  rs.TapeSoftwareIndex = 4;
  EXPECT_EQ(SaveExitCode(), -1);
  EXPECT_EQ(ReadFileText("zob"), Patched("30724"));
  EXPECT_EQ(rs.ConfigText, Block("30724"));

  rs.TapeTypeIndex = 19;
  rs.rotation.highestSet = 0;
  EXPECT_EQ(SaveExitCode(), -1);  // found by the text the first save wrote
  EXPECT_EQ(ReadFileText("zob"), Patched("01924"));
  EXPECT_EQ(rs.ConfigText, Block("01924"));

  struct stat st {};
  ASSERT_EQ(::stat("zob", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator{}),
            2);  // zob and emptybin: no temporary file left
  EXPECT_EQ(backend->bells, 0);
}

TEST_F(SaveConfig, FoundOnThePathAfterTheCurrentDirectory) {
  std::filesystem::create_directories("a");
  std::filesystem::create_directories("b");
  Executable("b/zob", original);
  ::setenv("PATH", (cwd.dir() + "/a:" + cwd.dir() + "/b").c_str(), 1);
  rs.ScheduleIndex = 5;
  EXPECT_EQ(SaveExitCode(), -1);
  EXPECT_EQ(ReadFileText("b/zob"), Patched("61951"));
}

TEST_F(SaveConfig, TheOwnExecutableComesBeforeThePath) {
  std::filesystem::create_directories("own");
  std::filesystem::create_directories("b");
  Executable("own/zob", original);
  Executable("b/zob", original);
  ::setenv("PATH", (cwd.dir() + "/b").c_str(), 1);
  ownExecutable = cwd.dir() + "/own/zob";
  rs.ScheduleIndex = 2;
  EXPECT_EQ(SaveExitCode(), -1);
  EXPECT_EQ(ReadFileText("own/zob"), Patched("61921"));
  EXPECT_EQ(ReadFileText("b/zob"), original);
  // Once it cannot be opened, the path is searched.
  std::filesystem::remove("own/zob");
  rs.ScheduleIndex = 1;
  EXPECT_EQ(SaveExitCode(), 0);  // b/zob still holds the first text
  EXPECT_EQ(ReadFileText("b/zob"), original);
  EXPECT_TRUE(ScreenShows("Couldn't find configuration in EXE file!"));
}

TEST_F(SaveConfig, SymbolicLinkIsFollowed) {
  std::filesystem::create_directories("real");
  Executable("real/zob-1.4", original, 0700);
  std::filesystem::create_symlink("real/zob-1.4", "zob");
  rs.TapeTypeIndex = 3;
  EXPECT_EQ(SaveExitCode(), -1);
  EXPECT_TRUE(std::filesystem::is_symlink("zob"));
  EXPECT_EQ(ReadFileText("real/zob-1.4"), Patched("60301"));
  struct stat st {};
  ASSERT_EQ(::stat("real/zob-1.4", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(SaveConfig, TenthTapeSoftwareReportsLengthsAndEndsWith0) {
  Executable("zob", original);
  rs.TapeSoftwareIndex = 10;
  EXPECT_EQ(SaveExitCode(), 0);
  EXPECT_EQ(ReadFileText("zob"), original);
  EXPECT_EQ(rs.ConfigText, Block("61901"));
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
  rs.rotation.highestSet = 2;
  EXPECT_EQ(SaveExitCode(), -1);
  // The box's word wrap closes up the double blank.
  EXPECT_TRUE(backend->EverShowed("Couldn't find zob in your path! Set-up not saved."));
  EXPECT_EQ(rs.ConfigText, Block("61901"));
  EXPECT_EQ(rs.rotation.highestSet, 2);  // stays in force for this run
  EXPECT_EQ(backend->bells, 1);
}

TEST_F(SaveConfig, FailedWriteGetsABoxAndChangesNothing) {
  Executable("zob", original);
  backend->Key(keys::Enter);
  rs.rotation.highestSet = 2;
  {
    testing::FileSizeLimit full(4096);
    EXPECT_EQ(SaveExitCode(), -1);
  }
  EXPECT_TRUE(backend->EverShowed("Set-up not saved"));
  EXPECT_TRUE(backend->Done());
  EXPECT_EQ(ReadFileText("zob"), original);
  EXPECT_EQ(rs.ConfigText, Block("61901"));
  EXPECT_EQ(rs.rotation.highestSet, 2);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator{}),
            2);
}

}  // namespace
}  // namespace zob
