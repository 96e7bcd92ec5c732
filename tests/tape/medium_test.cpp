// The drive directory: the slot, cartridges, archives in tape order and
// the run marker.
#include "tape/medium.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace zobtape {
namespace {

// Gives a test its own folder under /tmp. The drive directory inside it is named but not created,
// so a test that needs one makes it first.
class DriveDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zob-tape-medium-XXXXXX";
    root_ = mkdtemp(tmpl);
    drive_ = root_ + "/drive";
    setenv("TAPE", drive_.c_str(), 1);
    // A value from the caller's environment would otherwise reach the code under test.
    unsetenv("ZOB_TAPE_STATE");
  }
  void TearDown() override {
    unsetenv("TAPE");
    fs::remove_all(root_);
  }
  // Reads TAPE at the time of the call, so a test may change the variable first. A failed resolve
  // is reported and a default spec returned, so that the test does not read an empty optional.
  DriveSpec Spec() {
    std::string error;
    auto d = ResolveDrive(error);
    EXPECT_TRUE(d) << error;
    return d.value_or(DriveSpec{});
  }
  // The stream is a temporary: the file is emptied, written and closed by the end of the
  // statement, so the next call sees the text.
  void Touch(const std::string& path, const std::string& text = "x") { std::ofstream(path) << text; }

  // Writes an archive through the medium as a back-up does.
  void WriteArchive(Medium& m, bool fromStart, char drive) {
    std::string error;
    std::string path = m.PrepareWrite(fromStart, error);
    // A fatal assertion here leaves this helper, not the test that called it.
    ASSERT_TRUE(error.empty()) << error;
    // The archive file has to be made between PrepareWrite and CommitWrite. The drive letter goes
    // into both the file and its index, so the catalogue shows which write an entry came from.
    Touch(path, std::string(1, drive));
    Index x;
    x.drive = drive;
    x.dir = "/d";
    x.set = 2;
    x.members = {{'-', 1, "./a"}};
    ASSERT_EQ(m.CommitWrite(x), "");
  }

  std::string root_, drive_;
};

TEST_F(DriveDir, NoTapeUntilACartridgeIsInserted) {
  auto spec = Spec();
  EXPECT_EQ(spec.kind, DriveSpec::Directory);
  // One medium object is asked throughout while the folder changes under it, so NotReady has to
  // answer from the disk as it is now.
  auto m = OpenMedium(spec);
  EXPECT_NE(m->NotReady(), "") << "missing drive directory";
  fs::create_directories(drive_);
  EXPECT_NE(m->NotReady(), "") << "empty slot";
  Touch(drive_ + "/slot", "gone\n");
  EXPECT_NE(m->NotReady(), "") << "slot names a missing cartridge";
  ASSERT_EQ(InsertCartridge(drive_, "tape-1"), "");
  EXPECT_EQ(m->NotReady(), "");
  EXPECT_EQ(m->CartridgeName(), "tape-1");
  EXPECT_FALSE(m->ReadLabel()) << "a new cartridge is blank";
  ASSERT_EQ(EjectCartridge(drive_), "");
  EXPECT_NE(m->NotReady(), "");
  // Ejecting empties the slot; the cartridge stays in the drive directory.
  EXPECT_EQ(CartridgeNames(drive_), std::vector<std::string>{"tape-1"});
}

TEST_F(DriveDir, CartridgeNamesStayInsideTheDrive) {
  fs::create_directories(drive_);
  for (const char* bad : {"", "..", "a/b", "../x", "with blank"})
    EXPECT_NE(InsertCartridge(drive_, bad), "") << bad;
  // A slot file changed by hand goes round InsertCartridge, so reading it back has to refuse a
  // path as well.
  Touch(drive_ + "/slot", "../../etc\n");
  EXPECT_EQ(InsertedCartridge(drive_), "");
}

TEST_F(DriveDir, TapeThatIsAPlainFileIsRefused) {
  fs::create_directories(root_);
  Touch(root_ + "/file");
  setenv("TAPE", (root_ + "/file").c_str(), 1);
  std::string error;
  EXPECT_FALSE(ResolveDrive(error));
  EXPECT_NE(error.find("neither a tape device nor a drive directory"), std::string::npos);
}

TEST_F(DriveDir, OverwriteDropsWhatTheCartridgeHeldAppendFollows) {
  fs::create_directories(drive_);
  ASSERT_EQ(InsertCartridge(drive_, "c1"), "");
  auto m = OpenMedium(Spec());
  ASSERT_EQ(m->NotReady(), "");
  ASSERT_EQ(m->WriteLabel(Label{2, "id", "now"}), "");
  EXPECT_EQ(m->ReadLabel()->set, 2);

  WriteArchive(*m, true, 'C');
  WriteArchive(*m, false, 'D');
  std::string error;
  auto e = m->Catalogue(error);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].number, 1);
  EXPECT_EQ(e[1].index->drive, 'D');

  // Numbering starts again with the overwrite: archives 1 and 2 give way to a new number 1.
  WriteArchive(*m, true, 'E');  // overwrite: only the new archive is left
  e = m->Catalogue(error);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].number, 1);
  ASSERT_TRUE(e[0].index);
  EXPECT_EQ(e[0].index->drive, 'E');
  EXPECT_EQ(m->ReadLabel()->set, 2) << "the label survives an overwrite";

  // An abandoned archive leaves nothing behind.
  std::string path = m->PrepareWrite(false, error);
  Touch(path);
  m->AbandonWrite();
  EXPECT_FALSE(fs::exists(path));
  // The one left is archive E, written before the abandoned one.
  EXPECT_EQ(m->Catalogue(error).size(), 1u);
}

TEST_F(DriveDir, ArchiveWithADamagedIndexIsListedWithoutOne) {
  fs::create_directories(drive_);
  ASSERT_EQ(InsertCartridge(drive_, "c1"), "");
  auto m = OpenMedium(Spec());
  ASSERT_EQ(m->NotReady(), "");
  WriteArchive(*m, true, 'C');
  std::string idx = drive_ + "/cartridges/c1/0001.idx";
  std::string text;
  {
    // The inner block closes the index before Touch empties and rewrites the same file.
    std::ifstream in(idx);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Half an index stands for one cut short; the archive must still be listed, with its index
  // unset.
  Touch(idx, text.substr(0, text.size() / 2));
  std::string error;
  auto e = m->Catalogue(error);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_FALSE(e[0].index);
}

TEST_F(DriveDir, RunMarkerCountsArchivesOfOneCartridge) {
  fs::create_directories(drive_);
  auto spec = Spec();
  StartRun(spec);
  EXPECT_EQ(ArchivesWrittenInRun(spec, "A"), 0);
  NoteArchiveWritten(spec, "A");
  NoteArchiveWritten(spec, "A");
  EXPECT_EQ(ArchivesWrittenInRun(spec, "A"), 2);
  EXPECT_EQ(ArchivesWrittenInRun(spec, "B"), 0) << "another cartridge starts afresh";
  StartRun(spec);
  EXPECT_EQ(ArchivesWrittenInRun(spec, "A"), 0) << "a tape check starts a new run";
}

TEST_F(DriveDir, CheckOnAMissingDriveCreatesNothing) {
  // SetUp leaves the drive directory out, so if it exists afterwards StartRun made it.
  StartRun(Spec());
  EXPECT_FALSE(fs::exists(drive_));
}

TEST_F(DriveDir, SnapshotsAreKeptPerDriveAndDirectory) {
  auto spec = Spec();
  EXPECT_NE(SnapshotPath(spec, 'C', "/a"), SnapshotPath(spec, 'D', "/a"));
  EXPECT_NE(SnapshotPath(spec, 'C', "/a"), SnapshotPath(spec, 'C', "/b"));
  // The path must follow from the arguments alone, or a later call would not find the earlier
  // snapshot.
  EXPECT_EQ(SnapshotPath(spec, 'C', "/a"), SnapshotPath(spec, 'C', "/a"));
}

}  // namespace
}  // namespace zobtape
