// The drive directory: the slot, cartridges, archives in tape order and
// the run marker.
#include "tape/medium/medium.h"
#include "tape/io/index_file.h"

#include "tape/format/error.h"
#include "tape/format/listing.h"
#include "tape/format/label.h"
#include "tape/format/index.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace zobtape {
namespace {

Member M(char type, uint64_t size, std::string name) {
  Member m;
  m.type = type;
  m.size = size;
  m.name = std::move(name);
  return m;
}

// Gives each test its own temporary root and points TAPE at a drive folder inside it. That folder
// is only named here, not created, so a test can begin with no drive at all and must create the
// folder before it inserts a cartridge.
class DriveDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zob-tape-medium-XXXXXX";
    root_ = mkdtemp(tmpl);
    drive_ = root_ + "/drive";
    setenv("TAPE", drive_.c_str(), 1);
    unsetenv("ZOB_TAPE_STATE");
  }
  void TearDown() override {
    unsetenv("TAPE");
    fs::remove_all(root_);
  }
  DriveSpec Spec() { return ResolveDrive(); }
  // Replaces whatever the file held. The temporary stream closes at the end of the statement, so
  // the text can be read back by the next line.
  void Touch(const std::string& path, const std::string& text = "x") { std::ofstream(path) << text; }

  // Writes an archive through the medium as a back-up does.
  void WriteArchive(Medium& m, bool fromStart, char drive) {
    // The order is that of a back-up: PrepareWrite gives the path, the archive's bytes go there,
    // the members go into the index file, and CommitWrite then makes both an entry. With fromStart
    // the new archive replaces the earlier ones, otherwise it follows them.
    std::string path = m.PrepareWrite(fromStart);
    Touch(path, std::string(1, drive));
    Index x;
    x.drive = drive;
    x.dir = "/d";
    x.set = 2;
    IndexWriter members(m.IndexPathForWrite());
    members.Add(M('-', 1, "./a"));
    m.CommitWrite(x, members, WrittenArchive{}, {});
  }

  std::string root_, drive_;
};

TEST_F(DriveDir, NoTapeUntilACartridgeIsInserted) {
  auto spec = Spec();
  EXPECT_EQ(spec.kind, DriveSpec::Directory);
  auto m = OpenMedium(spec);
  // WhyNotReady gives a reason, or nullopt when the drive is ready. One medium object is asked
  // throughout, so its answer has to follow the changes made in the folder after it was opened.
  EXPECT_NE(m->WhyNotReady(Access::Write), std::nullopt) << "missing drive directory";
  fs::create_directories(drive_);
  EXPECT_NE(m->WhyNotReady(Access::Write), std::nullopt) << "empty slot";
  Touch(drive_ + "/slot", "gone\n");
  EXPECT_NE(m->WhyNotReady(Access::Write), std::nullopt) << "slot names a missing cartridge";
  InsertCartridge(drive_, "tape-1");
  EXPECT_EQ(m->WhyNotReady(Access::Write), std::nullopt);
  EXPECT_EQ(m->CartridgeName(), "tape-1");
  EXPECT_FALSE(m->ReadLabel()) << "a new cartridge is blank";
  // Ejecting empties the slot but keeps the cartridge, which is still listed below.
  EjectCartridge(drive_);
  EXPECT_NE(m->WhyNotReady(Access::Write), std::nullopt);
  EXPECT_EQ(CartridgeNames(drive_), std::vector<std::string>{"tape-1"});
}

TEST_F(DriveDir, CartridgeNamesStayInsideTheDrive) {
  fs::create_directories(drive_);
  for (const char* bad : {"", "..", "a/b", "../x", "with blank"})
    EXPECT_THROW(InsertCartridge(drive_, bad), BadInput) << bad;
  // Written straight into the slot, past the name check of InsertCartridge, so reading the slot
  // has to refuse such a name as well.
  Touch(drive_ + "/slot", "../../etc\n");
  EXPECT_EQ(InsertedCartridge(drive_), "");
}

TEST_F(DriveDir, TapeThatIsAPlainFileIsRefused) {
  fs::create_directories(root_);
  Touch(root_ + "/file");
  setenv("TAPE", (root_ + "/file").c_str(), 1);
  // Caught by hand, since the message is checked too; without ADD_FAILURE a call that throws
  // nothing would pass.
  try {
    ResolveDrive();
    ADD_FAILURE() << "a plain file taken for a drive";
  } catch (const BadInput& bad) {
    EXPECT_NE(std::string(bad.what()).find("neither a tape device nor a drive directory"), std::string::npos);
  }
}

TEST_F(DriveDir, OverwriteDropsWhatTheCartridgeHeldAppendFollows) {
  fs::create_directories(drive_);
  InsertCartridge(drive_, "c1");
  auto m = OpenMedium(Spec());
  ASSERT_EQ(m->WhyNotReady(Access::Write), std::nullopt);
  m->WriteLabel(Label{2, "id", "now"});
  EXPECT_EQ(m->ReadLabel()->set, 2);

  WriteArchive(*m, true, 'C');
  WriteArchive(*m, false, 'D');
  auto e = m->ReadContents().entries;
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].number, 1);
  EXPECT_EQ(e[1].index->drive, 'D');

  WriteArchive(*m, true, 'E');  // overwrite: only the new archive is left
  // Numbering starts again at 1: C and D were 1 and 2, and after the overwrite E alone is 1.
  e = m->ReadContents().entries;
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].number, 1);
  ASSERT_TRUE(e[0].index);
  EXPECT_EQ(e[0].index->drive, 'E');
  EXPECT_EQ(m->ReadLabel()->set, 2) << "the label survives an overwrite";

  // An abandoned archive leaves nothing behind.
  std::string path = m->PrepareWrite(false);
  // Stands for an archive partly written. With no CommitWrite it never becomes an entry, and
  // AbandonWrite removes its file.
  Touch(path);
  m->AbandonWrite();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(m->ReadContents().entries.size(), 1u);
}

TEST_F(DriveDir, ArchiveWithADamagedIndexIsListedWithoutOne) {
  fs::create_directories(drive_);
  InsertCartridge(drive_, "c1");
  auto m = OpenMedium(Spec());
  ASSERT_EQ(m->WhyNotReady(Access::Write), std::nullopt);
  WriteArchive(*m, true, 'C');
  std::string idx = drive_ + "/cartridges/c1/0001.idx";
  std::string text;
  {
    std::ifstream in(idx);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Half an index cannot be read, yet the archive stays listed: its entry has no index, and
  // indexAltered tells this apart from an index that was never there.
  Touch(idx, text.substr(0, text.size() / 2));
  auto e = m->ReadContents().entries;
  ASSERT_EQ(e.size(), 1u);
  EXPECT_FALSE(e[0].index);
  EXPECT_TRUE(e[0].indexAltered) << "the catalogue recorded another index";
}

// A kill between the commit and the end of the tidying: the next command
// that writes finishes it, and readers see the new archive meanwhile.
TEST_F(DriveDir, AnInterruptedTidyIsFinishedLater) {
  fs::create_directories(drive_);
  InsertCartridge(drive_, "c1");
  auto m = OpenMedium(Spec());
  ASSERT_EQ(m->WhyNotReady(Access::Write), std::nullopt);
  WriteArchive(*m, true, 'C');
  WriteArchive(*m, false, 'D');
  const std::string cart = drive_ + "/cartridges/c1/";
  // As a kill right after the commit of an overwrite leaves it.
  Catalogue c;
  // The one entry is number 1, but its file is still called incoming, while 0001.tar and 0002.tar
  // still hold C and D.
  CatalogueEntry r;
  r.number = 1;
  r.file = "incoming";
  r.drive = 'E';
  r.set = 2;
  r.date = "now";
  c.entries = {r};
  Touch(cart + "incoming.tar", "E");
  Index x;
  x.drive = 'E';
  x.members = {M('-', 1, "./e")};
  Touch(cart + "incoming.idx", FormatIndex(x));
  // Replaces the catalogue that listed C and D. Readers go by the catalogue, so from here they see
  // E alone and PrepareRead leads to incoming.tar, whatever numbered files remain.
  Touch(cart + "catalogue", FormatCatalogue(c));
  auto e = m->ReadContents().entries;
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].index->drive, 'E');
  EXPECT_EQ(m->PrepareRead(e[0]), cart + "incoming.tar");
  // Tidy gives the incoming archive its numbered name, 0001.tar, in place of C's, and removes
  // 0002.tar, which the catalogue no longer lists.
  m->Tidy();
  EXPECT_FALSE(fs::exists(cart + "incoming.tar"));
  EXPECT_FALSE(fs::exists(cart + "0002.tar")) << "replaced by the overwrite";
  e = m->ReadContents().entries;
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(m->PrepareRead(e[0]), cart + "0001.tar");
  EXPECT_EQ(e[0].index->drive, 'E');
  EXPECT_EQ(m->Leftover(), std::nullopt);
}

TEST_F(DriveDir, RunMarkerCountsArchivesOfOneCartridge) {
  // The folder has to be there first, as StartRun creates nothing for a missing drive.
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
  StartRun(Spec());
  EXPECT_FALSE(fs::exists(drive_));
}

TEST_F(DriveDir, SnapshotsAreKeptPerDriveAndDirectory) {
  auto spec = Spec();
  // The path depends on both the drive letter and the directory, and comes out the same on every
  // call, so a later back-up finds the snapshot of an earlier one.
  EXPECT_NE(SnapshotPath(spec, 'C', "/a"), SnapshotPath(spec, 'D', "/a"));
  EXPECT_NE(SnapshotPath(spec, 'C', "/a"), SnapshotPath(spec, 'C', "/b"));
  EXPECT_EQ(SnapshotPath(spec, 'C', "/a"), SnapshotPath(spec, 'C', "/a"));
}

TEST(Entries, MembersStreamFromMemoryOrNotAtAll) {
  Entry inMemory;
  inMemory.index = Index{};
  inMemory.index->members = {M('-', 3, "./a"), M('d', 0, "./b/")};
  std::vector<Member> got;
  EXPECT_TRUE(ForEachMember(inMemory, [&](const Member& m) {
    got.push_back(m);
    return true;
  }));
  EXPECT_EQ(got, inMemory.index->members);
  Entry none;
  // An entry without an index gives false, so a caller can tell it from one whose members were
  // gone through.
  EXPECT_FALSE(ForEachMember(none, [](const Member&) { return true; }));
}

// Root's state never goes where anyone may make it first.
TEST(DataFolder, RootsIsItsOwn) {
  // The expected folders hold for root only, so other users skip the test.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  struct Case {
    const char* stateDirectory;  // nullptr: not set
    const char* home;
    std::string folder;
  };
  // HOME makes no difference for root. Of a STATE_DIRECTORY list the first path counts, so "/a:/b"
  // gives /a, and a relative path is passed over for the default.
  const Case cases[] = {
      {nullptr, nullptr, "/var/lib/zob-tape"},
      {nullptr, "/root", "/var/lib/zob-tape"},
      {"/run/state/zob-tape", nullptr, "/run/state/zob-tape"},
      {"/a:/b", nullptr, "/a"},
      {"relative", nullptr, "/var/lib/zob-tape"},
  };
  // Copied before the loop, because setenv and unsetenv may invalidate the pointer getenv
  // returned; afterwards the pointer only tells whether HOME was set.
  const char* savedHome = std::getenv("HOME");
  const std::string home = savedHome ? savedHome : "";
  for (const Case& k : cases) {
    if (k.stateDirectory)
      setenv("STATE_DIRECTORY", k.stateDirectory, 1);
    else
      unsetenv("STATE_DIRECTORY");
    if (k.home)
      setenv("HOME", k.home, 1);
    else
      unsetenv("HOME");
    EXPECT_EQ(DataFolder(), k.folder) << (k.stateDirectory ? k.stateDirectory : "-");
  }
  unsetenv("STATE_DIRECTORY");
  if (savedHome) setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace zobtape
