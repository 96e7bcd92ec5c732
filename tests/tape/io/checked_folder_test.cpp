// The folders zob-tape writes in: which it accepts, and that what it makes
// there lands where it was meant, private, without following a link.
#include "tape/io/checked_folder.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tape/format/error.h"

namespace fs = std::filesystem;

namespace zobtape {
namespace {

class Folders : public ::testing::Test {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/zob-tape-folders-XXXXXX";
    root_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(root_); }

  static bool Root() { return ::geteuid() == 0; }
  static uid_t Nobody() {
    const struct passwd* pw = ::getpwnam("nobody");
    return pw ? pw->pw_uid : 65534;
  }
  static gid_t NoGroup() {
    const struct group* gr = ::getgrnam("nogroup");
    return gr ? gr->gr_gid : 65534;
  }
  // Whether the group is the user's private group.
  static bool Private(gid_t gid) {
    const struct group* gr = ::getgrgid(gid);
    const struct passwd* pw = ::getpwuid(::geteuid());
    if (!gr || !pw || std::string(gr->gr_name) != pw->pw_name) return false;
    for (char** m = gr->gr_mem; m && *m; ++m)
      if (std::string(*m) != pw->pw_name) return false;
    return true;
  }
  std::string Make(const std::string& rel, mode_t mode) {
    std::string p = root_ + "/" + rel;
    fs::create_directories(p);
    ::chmod(p.c_str(), mode);
    return p;
  }
  static mode_t ModeOf(const std::string& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
  }

  std::string root_;
};

// What makes a folder unfit, on the way or as the folder written in. The
// layouts that need another owner need root to make them.
TEST_F(Folders, AFolderOthersCouldChangeIsRefused) {
  struct Case {
    const char* what;
    bool needsRoot;
    std::function<std::string(Folders&)> layout;  // the folder to open
    bool accepted;
  };
  const Case cases[] = {
      {"the user's own, 0700", false, [](Folders& f) { return f.Make("a", 0700); }, true},
      {"the user's own, 0755 (as the demo makes them)", false, [](Folders& f) { return f.Make("a", 0755); },
       true},
      {"writable by a group of others", true,
       [](Folders& f) {
         std::string p = f.Make("a", 0775);
         EXPECT_EQ(::chown(p.c_str(), static_cast<uid_t>(-1), NoGroup()), 0);
         return p;
       },
       false},
      {"writable by the user's own group (root's, or a user's private group)", false,
       [](Folders& f) { return f.Make("a", 0775); }, Private(::getegid())},
      {"writable by all", false, [](Folders& f) { return f.Make("a", 0777); }, false},
      {"sticky and writable by all, as the folder itself", false,
       [](Folders& f) { return f.Make("tmp", 01777); }, false},
      {"below a sticky folder writable by all", false,
       [](Folders& f) {
         f.Make("tmp", 01777);
         return f.Make("tmp/mine", 0700);
       },
       true},
      {"below a folder writable by all, not sticky", false,
       [](Folders& f) {
         f.Make("open", 0777);
         return f.Make("open/mine", 0700);
       },
       false},
      {"another user's, below a sticky folder", true,
       [](Folders& f) {
         f.Make("tmp", 01777);
         std::string p = f.Make("tmp/theirs", 0755);
         EXPECT_EQ(::chown(p.c_str(), Nobody(), Nobody()), 0);
         return p;
       },
       false},
      {"the user's, below another user's", true,
       [](Folders& f) {
         std::string p = f.Make("theirs", 0755);
         EXPECT_EQ(::chown(p.c_str(), Nobody(), Nobody()), 0);
         return f.Make("theirs/mine", 0700);
       },
       false},
      {"through the user's own link", false,
       [](Folders& f) {
         f.Make("real", 0700);
         fs::create_symlink(f.root_ + "/real", f.root_ + "/link");
         return f.root_ + "/link";
       },
       true},
      {"through another user's link in a sticky folder", true,
       [](Folders& f) {
         f.Make("tmp", 01777);
         f.Make("real", 0700);
         fs::create_symlink(f.root_ + "/real", f.root_ + "/tmp/link");
         EXPECT_EQ(::lchown((f.root_ + "/tmp/link").c_str(), Nobody(), Nobody()), 0);
         return f.root_ + "/tmp/link/";
       },
       false},
      {"a link to a folder writable by all", false,
       [](Folders& f) {
         f.Make("open", 0777);
         fs::create_symlink(f.root_ + "/open", f.root_ + "/link");
         return f.root_ + "/link";
       },
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.needsRoot && !Root()) continue;
    fs::remove_all(root_);
    fs::create_directories(root_);
    ::chmod(root_.c_str(), 0700);
    const std::string path = k.layout(*this);
    if (k.accepted) {
      EXPECT_NO_THROW(CheckedFolder::Open(path, false));
    } else {
      try {
        CheckedFolder::Open(path, false);
        ADD_FAILURE() << "accepted: " << path;
      } catch (const TapeError& e) {
        EXPECT_NE(std::string(e.what()).find("zob-tape does not"), std::string::npos) << e.what();
      }
    }
  }
}

TEST_F(Folders, MissingFoldersAreMadePrivate) {
  const std::string p = root_ + "/a/b/c";
  EXPECT_FALSE(CheckedFolder::OpenIfThere(p));
  CheckedFolder f = CheckedFolder::Open(p, true);
  for (const char* rel : {"/a", "/a/b", "/a/b/c"}) EXPECT_EQ(ModeOf(root_ + rel), 0700u) << rel;
  f.Replace("file", "text");
  EXPECT_EQ(ModeOf(p + "/file"), 0600u);
  std::ifstream in(p + "/file");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "text");
  // What an older version left open to all is closed.
  ::chmod(p.c_str(), 0755);
  CheckedFolder::Open(p, false).MakePrivate();
  EXPECT_EQ(ModeOf(p), 0700u);
}

// A link planted where a file is to be made is never written through.
TEST_F(Folders, APlantedLinkIsNotFollowed) {
  const std::string victim = root_ + "/victim";
  { std::ofstream(victim) << "precious"; }
  CheckedFolder f = CheckedFolder::Open(root_ + "/state", true);
  fs::create_symlink(victim, root_ + "/state/spool");
  EXPECT_THROW(f.CreateFile("spool", O_WRONLY, false), TapeError) << "O_EXCL";
  (void)f.CreateFile("spool", O_WRONLY, true);  // the link goes, a new file takes its name
  EXPECT_FALSE(fs::is_symlink(root_ + "/state/spool"));
  EXPECT_EQ(ModeOf(root_ + "/state/spool"), 0600u);

  fs::create_symlink(victim, root_ + "/state/label");
  f.Replace("label", "new");
  EXPECT_FALSE(fs::is_symlink(root_ + "/state/label"));

  fs::create_symlink(victim, root_ + "/state/device.lock");
  EXPECT_THROW(f.OpenOrCreate("device.lock", O_RDWR), TapeError);

  std::ifstream in(victim);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "precious");
  EXPECT_EQ(f.ReadOwnFile("device.lock", 100), std::nullopt) << "read through a link";

  // Only files are made afresh: a FIFO (or a device) under the name stays.
  ASSERT_EQ(::mkfifo((root_ + "/state/fifo").c_str(), 0600), 0);
  EXPECT_THROW(f.CreateFile("fifo", O_WRONLY, true), TapeError);
  EXPECT_EQ(f.ReadOwnFile("fifo", 100), std::nullopt) << "a FIFO is not read (nor waited on)";
}

TEST_F(Folders, OnlyTheUsersOwnFileOfBoundedSizeIsRead) {
  CheckedFolder f = CheckedFolder::Open(root_, false);
  f.Replace("list", std::string(100, 'x'));
  EXPECT_EQ(f.ReadOwnFile("list", 100), std::string(100, 'x'));
  EXPECT_EQ(f.ReadOwnFile("list", 99), std::nullopt);
  if (!Root()) return;
  ASSERT_EQ(::chown((root_ + "/list").c_str(), Nobody(), Nobody()), 0);
  EXPECT_EQ(f.ReadOwnFile("list", 100), std::nullopt) << "another user's file";
}

// A temporary of a killed writer goes at the next write in the folder; one
// a writer still holds, a file not named as a temporary, and anything in a
// folder opened as it is (a drive's) stay.
TEST_F(Folders, TemporariesOfDeadWritersAreSweptAndNothingElse) {
  auto make = [](const std::string& p) { std::ofstream(p) << "x"; };
  const std::string state = Make("state", 0700), drive = Make("drive", 0755);
  const std::string dead = state + "/run-1.0123456789abcdef.tmp",
                    held = state + "/catalogue.fedcba9876543210.tmp";
  const std::vector<std::string> kept = {state + "/notes.tmp", state + "/run-1.0123456789ABCDEF.tmp",
                                         state + "/run-1.0123456789abcde.tmp",
                                         drive + "/x.0123456789abcdef.tmp"};
  for (const auto& p : kept) make(p);
  make(dead);
  make(held);
  const int holder = ::open(held.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);  // a writer at work

  CheckedFolder::Open(state, false).Replace("label", "new");
  CheckedFolder::OpenAsItIs(drive).Replace("SkipList.txt", "a\n");
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(held)) << "a writer still holds it";
  for (const auto& p : kept) EXPECT_TRUE(fs::exists(p)) << p;

  ::close(holder);
  CheckedFolder::Open(state, false).Replace("label", "newer");
  EXPECT_FALSE(fs::exists(held));
}

// A file written a piece at a time replaces the old one whole once
// committed, and not at all before: the old one stays and no temporary is
// left when the writer is dropped.
TEST_F(Folders, AReplacementWrittenInPiecesReplacesTheFileOnlyWhenCommitted) {
  const std::string state = Make("state", 0700);
  CheckedFolder f = CheckedFolder::Open(state, false);
  f.Replace("list", "old\n");
  auto read = [&] {
    std::ifstream in(state + "/list");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  const std::string line(1000, 'y');
  {
    Replacement r(f, "list");
    for (int i = 0; i < 3000; ++i) r.Write(line);  // past the buffer, so some is on disk
    EXPECT_EQ(read(), "old\n");
  }
  EXPECT_EQ(read(), "old\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(state), fs::directory_iterator()), 1) << "a temporary left";
  Replacement r(f, "list");
  for (int i = 0; i < 3000; ++i) r.Write(line);
  r.Commit();
  EXPECT_EQ(read().size(), 3000u * line.size());
  EXPECT_EQ(ModeOf(state + "/list"), 0600u);
}

}  // namespace
}  // namespace zobtape
