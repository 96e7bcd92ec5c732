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
  static std::string Text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static std::vector<Member> All(const std::string& path, bool* whole = nullptr) {
    std::vector<Member> got;
    bool ok = ForEachIndexMember(path, [&](const Member& m) {
      got.push_back(m);
      return true;
    });
    if (whole) *whole = ok;
    return got;
  }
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
  EXPECT_FALSE(fs::exists(path + ".members"));
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  EXPECT_EQ(FileSha256Hex(path), digest);
  EXPECT_EQ(Sha256Hex(Text(path)), digest);
  bool whole = false;
  EXPECT_EQ(All(path, &whole), Members());
  EXPECT_TRUE(whole);
  auto header = ReadIndexHeader(path);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->drive, 'E');
  EXPECT_EQ(header->dir, "/srv/data");
  EXPECT_TRUE(header->members.empty());
  // The whole-text reader agrees with the streamed one.
  auto parsed = ParseIndex(Text(path));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->members, Members());
}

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

TEST_F(IndexFiles, ADamagedOrCutListIsNotWhole) {
  const std::string path = Path("0001.idx");
  {
    IndexWriter w(path);
    for (const Member& m : Members()) w.Add(m);
    w.Finish(Header());
  }
  const std::string good = Text(path);
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"cut before the end line", good.substr(0, good.size() - 4)},
      {"cut in the middle", good.substr(0, good.size() / 2)},
      {"a member line spoilt", [&] {
         std::string t = good;
         t.replace(t.find("\t700\t"), 5, "\tx7\t");
         return t;
       }()},
      {"a later format", [&] {
         std::string t = good;
         t.replace(t.find("format 2"), 8, "format 9");
         return t;
       }()},
      {"no header", "members 1\n-\t1\t0\t\t\t\t./x\nend\n"},
  };
  for (const Case& c : cases) {
    Put(path, c.text);
    bool whole = true;
    All(path, &whole);
    EXPECT_FALSE(whole) << c.what;
  }
  EXPECT_FALSE(ForEachIndexMember(Path("missing.idx"), [](const Member&) { return true; }));
  EXPECT_FALSE(ReadIndexHeader(Path("missing.idx")));
}

TEST_F(IndexFiles, TakeCanStopEarly) {
  const std::string path = Path("0001.idx");
  {
    IndexWriter w(path);
    for (const Member& m : Members()) w.Add(m);
    w.Finish(Header());
  }
  int seen = 0;
  EXPECT_TRUE(ForEachIndexMember(path, [&](const Member&) { return ++seen < 2; }));
  EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace zobtape
