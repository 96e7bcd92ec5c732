#include "app/drive_map_notice.h"

#include <gtest/gtest.h>

#include <string>

#include "base/drive_map.h"
#include "model/run_fixture.h"
#include "model/run_state.h"

namespace zob {
namespace {

Console& con = TestConsole();

class DriveMapNotice : public ::testing::Test {
 protected:
  void SetUp() override { backend = testing::InstallRecordingBackend(); }
  std::shared_ptr<testing::RecordingBackend> backend;
  RunState rs;
};

TEST_F(DriveMapNotice, NothingToSayShowsNothing) {
  // a box would wait for a key the script does not have
  ShowDriveMapProblems(con, ParseDriveMap("C: /\n* comment\n"), rs.MousePresent);
  EXPECT_TRUE(backend->polled.empty());
}

TEST_F(DriveMapNotice, EachProblemWithTheFileAndTheLine) {
  DriveMap map = ParseDriveMap("C: /\nD|x ~y\nC: /tmp\n");
  map.source = "maps/ZOB.DRV";
  backend->Key(keys::Enter);
  ShowDriveMapProblems(con, map, rs.MousePresent);
  EXPECT_TRUE(backend->Done());
  EXPECT_TRUE(backend->EverShowed("Drive Map"));
  EXPECT_TRUE(backend->EverShowed("maps/ZOB.DRV, line 2: expected a drive letter"));
  EXPECT_TRUE(backend->EverShowed("maps/ZOB.DRV, line 3: drive C: is named twice"));
  // The line's own "|" and "~" are shown, not read as the box's marks.
  EXPECT_TRUE(backend->EverShowed("D\xB3x -y"));
}

}  // namespace
}  // namespace zob
