// zob-tape verify run whole on a cartridge whose archive is compressed (or
// damaged on purpose): what passes, and how each kind of damage is named.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "tape/format/catalogue.h"
#include "tape/io/process.h"
#include "tape/format/seek_table.h"
#include "tape/format/label.h"

namespace zobtape {
namespace {

namespace fs = std::filesystem;

// Read as binary so that archive bytes arrive unchanged; a file that cannot be opened gives an
// empty string.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the whole file. The temporary stream closes at the end of the statement, so the bytes
// are written out before the next command runs.
void Spit(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// What zob-tape showed: its screen's rows, the escapes between them
// dropped well enough for a search.
struct Shown {
  int status = -1;
  std::string text;
  bool Has(const std::string& s) const { return text.find(s) != std::string::npos; }
};

// Gives each test its own drive C, a cartridge and one finished back-up of the drive as archive 1.
// The program under test runs as a separate process and finds these directories through the
// environment set here.
class VerifyArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart; what an earlier one with
    // the same id left behind is removed first.
    root_ = fs::temp_directory_path() / ("zob-verify-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    drive_ = root_ / "c";
    fs::create_directories(drive_ / "docs");
    // Sizes run from 0 bytes for note0 to 2900 for note29, so an empty file is backed up too.
    for (int i = 0; i < 30; ++i)
      Spit(drive_ / "docs" / ("note" + std::to_string(i)), std::string(i * 100, 'n'));
    // Past two frames of the tar stream: the damage below lands in its data.
    std::string big(9 << 20, '\0');
    // The fixed seed gives the same bytes on each run, and random bytes hardly compress, so the
    // archive stays large enough for several frames.
    std::mt19937 rnd(3);
    for (char& b : big) b = static_cast<char>(rnd());
    Spit(drive_ / "big.bin", big);
    ::setenv("TAPE", (root_ / "tape").c_str(), 1);
    ::setenv("ZOB_DRIVE_C", drive_.c_str(), 1);
    ::setenv("ZOB_UNATTENDED", "1", 1);
    fs::create_directories(root_ / "tape");
    // The steps depend on each other, so each must succeed before the next; a failed one ends
    // SetUp and the test body is not run.
    ASSERT_EQ(Tape({"insert", "set-1"}).status, 0);
    ASSERT_EQ(Tape({"check"}).status, 0);
    Shown b = Tape({"backup", "C", "1"});
    ASSERT_EQ(b.status, 0) << b.text;
    cartridge_ = root_ / "tape" / "cartridges" / "set-1";
  }
  void TearDown() override { fs::remove_all(root_); }

  Shown Tape(std::vector<std::string> args) {
    args.insert(args.begin(), ZOB_TAPE_BINARY);
    Result r = RunToEnd(args);
    // Both outputs are joined, so Has finds a message whichever one it was written to.
    return {r.status, r.out + r.err};
  }

  // The frames of archive 1, which a back-up compresses by default.
  std::vector<FrameSizes> Frames() {
    auto catalogue = ParseCatalogue(Slurp(cartridge_ / "catalogue"));
    EXPECT_TRUE(catalogue && catalogue->entries.at(0).compression == Compression::Zstd);
    const int fd = ::open((cartridge_ / "0001.tar").c_str(), O_RDONLY);
    auto frames = ReadSeekTable(fd);
    ::close(fd);
    EXPECT_TRUE(frames);
    // A table that cannot be read gives an empty list, which the callers' checks on the number of
    // frames then catch.
    return frames ? *frames : std::vector<FrameSizes>{};
  }

  // Changes one byte and keeps the length. The exclusive or with a nonzero value makes the byte
  // differ whatever it was; doing it twice at one place would put it back. An offset past the end
  // throws.
  void Damage(uint64_t at) {
    const fs::path archive = cartridge_ / "0001.tar";
    std::string bytes = Slurp(archive);
    bytes.at(at) = static_cast<char>(bytes[at] ^ 0x5a);
    Spit(archive, bytes);
  }

  fs::path root_, drive_, cartridge_;
};

TEST_F(VerifyArchive, ACompressedArchiveVerifiesAndChangesOnDiskAreOnlyReported) {
  ASSERT_GE(Frames().size(), 3u);
  Shown v = Tape({"verify", "C"});
  EXPECT_EQ(v.status, 0) << v.text;
  EXPECT_TRUE(v.Has("Verified 1 archive of drive C:")) << v.text;
  // note3 held 300 letters in the back-up. The difference must be named, yet the status stays 0
  // because the archive itself is sound.
  Spit(drive_ / "docs" / "note3", "changed");
  v = Tape({"verify", "C"});
  EXPECT_EQ(v.status, 0) << v.text;
  EXPECT_TRUE(v.Has("./docs/note3: ")) << v.text;
}

TEST_F(VerifyArchive, DamageInACompressedArchiveFailsWithItsBlockNamed) {
  const std::vector<FrameSizes> frames = Frames();
  ASSERT_GE(frames.size(), 3u);
  // Frames lie one after another from the start of the file, so the first one's compressed size is
  // the offset of the second.
  const uint64_t second = frames[0].compressed;
  const uint64_t size = fs::file_size(cartridge_ / "0001.tar");
  // Blocks are named from 1: an offset equal to kDigestBlockSize lies in block 2. The blank at the
  // end keeps "block 1 " from matching "block 12".
  auto block = [](uint64_t at) { return "block " + std::to_string(at / kDigestBlockSize + 1) + " "; };
  struct Case {
    const char* what;
    uint64_t at;
    std::vector<std::string> named;
  } cases[] = {
      // random data is stored as it is: the frame decompresses to the wrong
      // bytes, which only the digest and tar -d see
      {"data of the second frame",
       second + frames[1].compressed / 2,
       {"damaged bytes in " + block(second + frames[1].compressed / 2),
        "damaged contents in the archive: ./big.bin"}},
      {"header of the second frame",
       second,
       {"damaged bytes in " + block(second), "compressed data that cannot be read in " + block(second)}},
      {"table of frames",
       size - 3,
       {"damaged bytes in " + block(size - 3), "its table of compressed frames is damaged"}},
  };
  const std::string good = Slurp(cartridge_ / "0001.tar");
  for (const Case& c : cases) {
    // Starts each case from the undamaged archive, so that damage does not add up.
    Spit(cartridge_ / "0001.tar", good);
    Damage(c.at);
    Shown v = Tape({"verify", "C"});
    EXPECT_EQ(v.status, 1) << c.what << "\n" << v.text;
    EXPECT_TRUE(v.Has("Verification failed: the archive is damaged.")) << c.what << "\n" << v.text;
    for (const std::string& n : c.named) EXPECT_TRUE(v.Has(n)) << c.what << ": " << n << "\n" << v.text;
  }
}

TEST_F(VerifyArchive, ACutCompressedArchiveFails) {
  ASSERT_FALSE(Frames().empty());
  // Half the file is gone, including the table of frames at its end, so Frames has to be called
  // before the cut.
  fs::resize_file(cartridge_ / "0001.tar", fs::file_size(cartridge_ / "0001.tar") / 2);
  Shown v = Tape({"verify", "C"});
  EXPECT_EQ(v.status, 1) << v.text;
  EXPECT_TRUE(v.Has("does not hold the")) << v.text;
}

}  // namespace
}  // namespace zobtape
