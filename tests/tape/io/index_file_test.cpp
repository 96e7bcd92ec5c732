/*
 * Writes lists of archive members with IndexWriter and reads them back through ForEachIndexMember,
 * ReadIndexHeader, ListFile and IndexFileDigest. A writer is given the members one by one and the
 * header last, in Finish, whose digest must be the one IndexFileDigest later finds in the file.
 * The same readers are tried on lists in frames, on plain lines and on a hand-written list of the
 * first format. The damage tests alter the text of a good file and expect the reader to report
 * that the list is not whole.
 */
#include "tape/io/index_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tape/format/error.h"
#include "tape/format/listing.h"
#include "tape/format/index.h"

namespace fs = std::filesystem;

namespace zobtape {
namespace {

// The folder carries the process number and the test's name, so tests running at once do not meet,
// and SetUp clears what an earlier run may have left under the same name.
class IndexFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zob-index-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Gives the bytes unchanged, and an empty string for a file that cannot be opened.
  static std::string Text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // Collects until the reader stops. On a damaged list the members read before the damage are
  // still returned, so a caller who cares must look at whole.
  static std::vector<Member> All(const std::string& path, bool* whole = nullptr) {
    std::vector<Member> got;
    bool ok = ForEachIndexMember(path, [&](const Member& m) {
      got.push_back(m);
      return true;
    });
    if (whole) *whole = ok;
    return got;
  }
  // Its members stay empty on purpose: the list is made from what Add was given, and Finish needs
  // only these fields.
  static Index Header() {
    Index x;
    x.drive = 'E';
    x.dir = "/srv/data";
    x.set = 3;
    x.date = "2026-12-23 10:00:00";
    x.bytes = 1 << 20;
    x.files = 2;
    return x;
  }
  // The second name holds a backslash and a letter t, not a tab. Lines separate their fields with
  // tabs, so the name has to come back exactly as it is. The last field is the member's block.
  static std::vector<Member> Members() {
    return {{'d', 0, "./", "drwxr-xr-x", "root/root", "2026-12-23 09:00:00", 0},
            {'-', 700, "./a\\tb", "-rw-r--r--", "u/g", "2026-12-23 09:00:01", 1},
            {'l', 0, "./ln -> a", "lrwxrwxrwx", "u/g", "2026-12-23 09:00:02", 4}};
  }
  fs::path dir_;
};

TEST_F(IndexFiles, WrittenAMemberAtATimeReadsBackWholeWithBlocks) {
  const std::string path = Path("0001.idx");
  std::string digest;
  {
    IndexWriter w(path);
    for (const Member& m : Members()) w.Add(m);
    digest = w.Finish(Header());
  }
  // The writer's side files must be gone once it has finished and left its scope.
  EXPECT_FALSE(fs::exists(path + ".members"));
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  EXPECT_EQ(IndexFileDigest(path), digest);
  bool whole = false;
  EXPECT_EQ(All(path, &whole), Members());
  EXPECT_TRUE(whole);
  auto header = ReadIndexHeader(path);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->drive, 'E');
  EXPECT_EQ(header->dir, "/srv/data");
  // Reading the header alone leaves the members out, although the file has three.
  EXPECT_TRUE(header->members.empty());
}

// Many members: several frames, read back in order, and the list a small
// part of the plain lines an older back-up wrote for the same members.
TEST_F(IndexFiles, AListInFramesIsAFractionOfThePlainOne) {
  const std::string path = Path("0001.idx");
  // Makes 60000 members whose blocks rise throughout: folder 0 ends at 2997 and folder 1 starts at
  // 3000. Names and dates repeat much, as in a real listing.
  Index plain = Header();
  for (int d = 0; d < 60; ++d)
    for (int f = 0; f < 1000; ++f)
      plain.members.push_back({'-', static_cast<uint64_t>(d * 7919 + f * 31),
                               "./d" + std::to_string(d) + "/note" + std::to_string(f) + ".txt", "-rw-r--r--",
                               "root/root",
                               "2026-12-23 09:" + std::to_string(10 + f % 50) + ":0" + std::to_string(f % 10),
                               static_cast<uint64_t>(d * 3000 + f * 3)});
  {
    IndexWriter w(path);
    for (const Member& m : plain.members) w.Add(m);
    (void)w.Finish(plain);
  }
  EXPECT_GT(ListFile(path).Frames().size(), 2u);
  bool whole = false;
  EXPECT_EQ(All(path, &whole), plain.members);
  EXPECT_TRUE(whole);
  // The file may take at most a quarter of the bytes of the same list in plain lines.
  EXPECT_LE(fs::file_size(path) * 4, FormatIndex(plain).size());
}

// A list in plain lines: as older back-ups wrote every list, and as one
// is still written for a tape, which reads it whole (ParseIndex). Its
// digest is of all of it.
TEST_F(IndexFiles, ListsInPlainLinesReadWithTheirWholeDigest) {
  Index x = Header();
  x.members = Members();
  const std::string path = Path("old.idx");
  std::string digest;
  {
    IndexWriter w(path, ListLayout::Lines);
    for (const Member& m : x.members) w.Add(m);
    digest = w.Finish(x);
  }
  // Compared byte for byte, so a change in either the writer or FormatIndex shows here.
  EXPECT_EQ(Text(path), FormatIndex(x)) << "the lines an older back-up wrote";
  auto parsed = ParseIndex(Text(path));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->members, Members());
  EXPECT_EQ(digest, Sha256Hex(Text(path)));
  EXPECT_EQ(IndexFileDigest(path), digest);
  bool whole = false;
  EXPECT_EQ(All(path, &whole), Members());
  EXPECT_TRUE(whole);
  EXPECT_EQ(ReadIndexHeader(path)->dir, "/srv/data");
}

// The old text stays because the file at the path is replaced only by Finish; a writer dropped
// before it removes its own side file.
TEST_F(IndexFiles, AWriterNotFinishedLeavesTheOldIndexAndNoLeftovers) {
  const std::string path = Path("incoming.idx");
  Put(path, "old");
  {
    IndexWriter w(path);
    w.Add(Members()[1]);
  }
  EXPECT_EQ(Text(path), "old");
  EXPECT_FALSE(fs::exists(path + ".members"));
}

TEST_F(IndexFiles, IndexesOfTheFirstFormatStillRead) {
  const std::string path = Path("old.idx");
  // Two shapes of line in one list: type, size and name parted by spaces, and a tabbed one with
  // mode, owner and date as well. Neither has a field for the block, which is why it reads as 0
  // below.
  Put(path,
      "zob-tape archive\ndrive C\ndir /x\nkind full\nset 1\ndate 2026-12-01 00:00:00\nbytes 10\nfiles 1\n"
      "members 2\n- 5 ./plain\n-\t7\t-rw-r--r--\tu/g\t2026-12-01 00:00:00\t./with meta\nend\n");
  bool whole = false;
  auto got = All(path, &whole);
  EXPECT_TRUE(whole);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].name, "./plain");
  EXPECT_EQ(got[1].name, "./with meta");
  EXPECT_EQ(got[1].size, 7u);
  EXPECT_EQ(got[1].block, 0u);
}

TEST_F(IndexFiles, ADamagedOrCutListIsNotWholeAndSaysWhere) {
  const std::string path = Path("0001.idx");
  {
    IndexWriter w(path);
    for (int i = 0; i < 20000; ++i)
      w.Add({'-', 5, "./d/f" + std::to_string(i), "-rw-r--r--", "u/g", "2026-12-23 09:00:01", 1});
    w.Finish(Header());
  }
  const std::string good = Text(path);
  const uint64_t frames = ListFile(path).Frames().size();
  ASSERT_GE(frames, 2u);
  // The frames lie at the end of the file, so stepping back by the length of the last gives its
  // first byte.
  const size_t lastFrame = good.size() - ListFile(path).Frames().back().frameBytes;
  // XOR with a mask that is not zero changes the byte whatever it was, so a case cannot leave the
  // file as it was by chance.
  auto flipped = [&](size_t at) {
    std::string t = good;
    t[at] = static_cast<char>(t[at] ^ 0x21);
    return t;
  };
  // The reader counts frames from 1, so the last one's number equals their total.
  const std::string ofLast = "frame " + std::to_string(frames) + " of " + std::to_string(frames);
  struct Case {
    const char* what;
    std::string text;
    // Left empty where only the false result matters: find of an empty string succeeds in any
    // text.
    std::string damage;  // a part of what the reader says, when it gets that far
  } cases[] = {
      {"cut in the last frame", good.substr(0, good.size() - 4), ofLast},
      {"cut after the table", good.substr(0, good.find("members ") + 2000), ""},
      {"a byte of the last frame changed", flipped(lastFrame + 7), ofLast},
      {"a byte of the table changed", flipped(good.find("members ") + 40), ""},
      {"bytes after the last frame", good + "x", "does not end after its last frame"},
      {"a later format",
       [&] {
         std::string t = good;
         // Both strings have eight characters, so everything after the version keeps its place and
         // the version alone is at fault.
         t.replace(t.find("format 3"), 8, "format 9");
         return t;
       }(),
       ""},
      {"no header", "members 1\n-\t1\t0\t\t\t\t./x\nend\n", ""},
  };
  for (const Case& c : cases) {
    Put(path, c.text);
    bool whole = true;
    std::string damage;
    std::vector<Member> got;
    whole = ForEachIndexMember(
        path,
        [&](const Member& m) {
          got.push_back(m);
          return true;
        },
        &damage);
    EXPECT_FALSE(whole) << c.what;
    EXPECT_NE(damage.find(c.damage), std::string::npos) << c.what << ": " << damage;
    if (c.damage == ofLast) {
      // Members of the damaged last frame are missing from what was given out.
      EXPECT_LT(got.size(), 20000u) << c.what;
    }
    EXPECT_NE(IndexFileDigest(path), IndexFileDigest(Path("none")).value_or("")) << c.what;
  }
  // A missing file is answered with false and with no header, not with an exception.
  EXPECT_FALSE(ForEachIndexMember(Path("missing.idx"), [](const Member&) { return true; }));
  EXPECT_FALSE(ReadIndexHeader(Path("missing.idx")));
}

// A change anywhere in the header or the table changes the digest the
// catalogue records; one in a frame shows when the frame is read.
TEST_F(IndexFiles, TheDigestCoversTheHeaderAndTheTable) {
  const std::string path = Path("0001.idx");
  std::string digest;
  {
    IndexWriter w(path);
    for (const Member& m : Members()) w.Add(m);
    digest = w.Finish(Header());
  }
  const std::string good = Text(path);
  const size_t tableEnd = good.size() - ListFile(path).Frames().back().frameBytes;
  // One byte each in the folder's path, right after "members " and just before the last frame, so
  // both ends of the covered part and its middle are tried.
  for (size_t at : {good.find("dir ") + 5, good.find("members ") + 8, tableEnd - 1}) {
    std::string t = good;
    t[at] = static_cast<char>(t[at] ^ 0x01);
    Put(path, t);
    EXPECT_NE(IndexFileDigest(path), digest) << at;
  }
}

TEST_F(IndexFiles, TakeCanStopEarly) {
  const std::string path = Path("0001.idx");
  {
    IndexWriter w(path);
    for (const Member& m : Members()) w.Add(m);
    w.Finish(Header());
  }
  int seen = 0;
  // Stopping by the callback still returns true: the result says that no damage was met, not that
  // the list was read to its end. The third member is not handed out.
  EXPECT_TRUE(ForEachIndexMember(path, [&](const Member&) { return ++seen < 2; }));
  EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace zobtape
