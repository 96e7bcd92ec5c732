/*
 * Runs an ArchiveSource over small files in a temporary folder and checks its two products against
 * each other: the tar stream handed to a consumer and the digest of the bytes on the medium. A
 * test writes a file, constructs the source, starts it through a pipe, a callback or for the
 * digest alone, and then takes the SourceOutcome from Finish. Expected digests come from an
 * ArchiveDigester fed the same bytes in memory, so block size and whole form must agree on both
 * sides. Damage, cuts, early ends and cancelling are made by altering the bytes or the consumer.
 */
#include "tape/io/archive_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "tape/io/archive_reader.h"
#include "tape/format/error.h"
#include "tape/io/zstd_frames.h"

namespace zobtape {
namespace {

namespace fs = std::filesystem;

// Small blocks and frames so that frames span blocks and blocks hold
// several frames, as 4 MiB ones do with compressible data.
constexpr uint64_t kBlock = 16384;
// Counted in tar bytes before compression; what a frame takes on the medium is known only from its
// FrameSizes.
constexpr size_t kFrame = 10000;

// Each 512 bytes begin with 100 that compress well, followed by 412 pseudo-random ones. The seed
// is fixed, so equal lengths give equal bytes and a shorter result is a prefix of a longer one.
std::string TarLike(size_t n) {
  std::string s(n, '\0');
  std::mt19937 rnd(5);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 512 < 100 ? 'a' + i % 7 : rnd() & 0xff);
  return s;
}

// With compressed left empty the source has to tell from the file itself; passing a value settles
// it beforehand.
SourceOptions Small(bool hashWholeFile = true, std::optional<bool> compressed = {}) {
  SourceOptions o;
  o.blockSize = kBlock;
  o.wholeForm = hashWholeFile ? WholeForm::OfBytes : WholeForm::OfBlocks;
  o.compressed = compressed;
  return o;
}

// The frames come first in bytes, in the order of the frames vector, and the seek table last. A
// frame's offset is therefore the sum of the compressed sizes before it.
struct Compressed {
  std::string bytes;
  std::vector<FrameSizes> frames;
};

// Each chunk is compressed on its own, so a frame can be read without its neighbours. The last may
// be short: 60017 bytes of tar make six frames of 10000 and one of 17.
Compressed CompressInFrames(const std::string& tar) {
  Compressed c;
  for (size_t at = 0; at < tar.size(); at += kFrame) {
    const std::string chunk = tar.substr(at, kFrame);
    const std::string frame = CompressFrame(chunk);
    c.frames.push_back({static_cast<uint32_t>(frame.size()), static_cast<uint32_t>(chunk.size())});
    c.bytes += frame;
  }
  c.bytes += FormatSeekTable(c.frames);
  return c;
}

// The folder is named after the process, so test processes running at once stay apart, while tests
// within one process use the same path in turn and rely on TearDown to empty it.
class ArchiveSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zob-source-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Writing a name again replaces its contents, which the loops below use. The stream is a
  // temporary and closes at the end of its statement, so the bytes are in the file before the path
  // is returned.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string p = (dir_ / name).string();
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  fs::path dir_;
};

// Uses the digester's default whole form, which has to match Small() with its defaults; tests of
// WholeForm::OfBlocks build their own digester.
ArchiveDigest DigestOf(const std::string& bytes) {
  ArchiveDigester d(kBlock);
  d.Add(bytes);
  return d.Finish();
}

// Drains the pipe until the writing end closes, then closes the reading end, which belongs to the
// caller. This comes before Finish because a full pipe holds its writer up until somebody reads.
std::string ThroughPipe(ArchiveSource& source) {
  const int fd = source.StartPipe();
  std::string got;
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return got;
}

// The tar of 327803 bytes makes 33 frames, the last of 7803 bytes. The last two cases are the
// edges: a file that ends exactly with its block, and one without a byte.
TEST_F(ArchiveSourceTest, GivesTheTarStreamAndTheDigestOfTheBytesOnTheMedium) {
  const std::string tar = TarLike(20 * kBlock + 123);
  const Compressed zst = CompressInFrames(tar);
  struct Case {
    const char* what;
    std::string onMedium;
    bool pipe;
  } cases[] = {{"plain, pipe", tar, true},
               {"plain, callback", tar, false},
               {"compressed, pipe", zst.bytes, true},
               {"compressed, callback", zst.bytes, false},
               {"exactly one block", tar.substr(0, kBlock), true},
               {"empty", "", true}};
  for (const Case& c : cases) {
    const std::string path = Write("a.tar", c.onMedium);
    ArchiveSource source(path, Small());
    EXPECT_EQ(source.Compressed(), c.onMedium == zst.bytes) << c.what;
    std::string got;
    if (c.pipe) got = ThroughPipe(source);
    std::string viaCallback;
    if (!c.pipe) {
      source.Start([&](std::string_view b) {
        viaCallback.append(b);
        return true;
      });
    }
    SourceOutcome out = source.Finish();
    // The callback's text is taken only after Finish, when no further call can add to it.
    if (!c.pipe) got = viaCallback;
    const std::string expected = c.onMedium == zst.bytes ? tar : c.onMedium;
    EXPECT_TRUE(got == expected) << c.what;
    // Counts the tar stream, not the medium: for a compressed archive this is the unpacked size.
    EXPECT_EQ(out.tarBytes, expected.size()) << c.what;
    EXPECT_EQ(out.digest, DigestOf(c.onMedium)) << c.what;
    EXPECT_EQ(out.digest, DigestOfFile(path, kBlock)) << c.what;
    EXPECT_TRUE(out.readError.empty() && out.damagedFrames.empty() && !out.tableDamaged) << c.what;
    EXPECT_FALSE(out.consumerStopped) << c.what;
  }
}

// Archives one after the other in the caller's pipe, each given a
// duplicate of its writing end: the stream is theirs in order, and the
// pipe ends only when the caller's own end is closed too.
TEST_F(ArchiveSourceTest, ArchivesFollowOneAnotherInTheCallersPipe) {
  // Both begin with the same bytes, as TarLike has one seed; the different lengths, 114988 and
  // 81931, are what make a wrong order show.
  const std::string plain = TarLike(7 * kBlock + 300), packed = TarLike(5 * kBlock + 11);
  const std::string paths[] = {Write("a.tar", plain), Write("b.tar", CompressInFrames(packed).bytes)};
  auto pipe = zob::MakePipe(O_CLOEXEC);
  ASSERT_TRUE(pipe);
  std::string got;
  // Has to run beside the sources: the two streams together exceed the usual 64 KiB of a pipe, and
  // Finish below would wait for room that nobody makes.
  std::thread reader([&] {
    char buf[65536];
    ssize_t n;
    while ((n = ::read(pipe->read.Get(), buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  });
  for (const std::string& path : paths) {
    ArchiveSource source(path, Small());
    source.StartPipe(zob::UniqueFd(::fcntl(pipe->write.Get(), F_DUPFD_CLOEXEC, 0)));
    SourceOutcome out = source.Finish();
    // EXPECT rather than ASSERT, since returning from the test with the reader still joinable
    // would end the process in std::terminate.
    EXPECT_FALSE(out.consumerStopped) << path;
    EXPECT_EQ(out.digest, DigestOfFile(path, kBlock)) << path;
  }
  // Must come before the join: the reader's loop ends when the last writing end is closed, and
  // this is the one still open.
  pipe->write.Reset();
  reader.join();
  EXPECT_TRUE(got == plain + packed) << got.size();
}

TEST_F(ArchiveSourceTest, ForItsDigestAloneItReadsAllAndGivesNothing) {
  const std::string tar = TarLike(9 * kBlock + 5);
  ArchiveSource source(Write("a.tar", tar), Small());
  source.StartDigestOnly();
  SourceOutcome out = source.Finish();
  EXPECT_EQ(out.digest, DigestOf(tar));
  EXPECT_EQ(out.tarBytes, 0u);
}

// A recorded length shorter than the file leaves what follows unread; a
// longer one gives the digest of what the file holds. Read for the digest
// alone or for tar, the digest is the same.
TEST_F(ArchiveSourceTest, TheDigestEndsAtTheRecordedLengthOrAtTheFilesEnd) {
  // The file has 147461 bytes. In the third case 131074 of them are digested, eight blocks and two
  // bytes, which leaves 16387 unread. In each case digested and after add up to the file's size.
  const std::string tar = TarLike(9 * kBlock + 5);
  const std::string path = Write("a.tar", tar);
  struct Case {
    const char* what;
    std::optional<uint64_t> length;
    uint64_t digested, after;
  } cases[] = {{"no length", std::nullopt, tar.size(), 0},
               {"the file's", tar.size(), tar.size(), 0},
               {"a block and a bit short", tar.size() - kBlock - 3, tar.size() - kBlock - 3, kBlock + 3},
               {"at a block's end", 4 * kBlock, 4 * kBlock, tar.size() - 4 * kBlock},
               {"past the file's end", tar.size() + 5000, tar.size(), 0}};
  for (const Case& c : cases)
    for (bool whole : {true, false})
      for (bool digestOnly : {true, false}) {
        SCOPED_TRACE(std::string(c.what) + (whole ? ", of bytes" : ", of blocks") +
                     (digestOnly ? ", digest alone" : ", to a callback"));
        SourceOptions o = Small(whole, false);
        o.length = c.length;
        ArchiveSource source(path, o);
        if (digestOnly)
          source.StartDigestOnly();
        else
          source.Start([](std::string_view) { return true; });
        const SourceOutcome out = source.Finish();
        ArchiveDigester expected(kBlock, whole ? WholeForm::OfBytes : WholeForm::OfBlocks);
        expected.Add(std::string_view(tar).substr(0, c.digested));
        EXPECT_EQ(out.digest, expected.Finish());
        EXPECT_EQ(out.bytesAfterEnd, c.after);
        EXPECT_TRUE(out.readError.empty());
      }
}

// The blocks are hashed on several threads, each taking every n-th block
// from the pieces of the file that touch it: blocks of the size written,
// and blocks that do not hold a whole number of pieces, still give the
// digest of the bytes block by block.
TEST_F(ArchiveSourceTest, BlocksOfAnySizeAreHashedAsTheyLie) {
  // Of these 13635587 bytes, blocks of 1572867 make eight whole ones and a last of 1052651, while
  // blocks of 1 MiB make thirteen and a last of 4099.
  const std::string tar = TarLike((13 << 20) + 4099);
  const std::string path = Write("a.tar", tar);
  for (uint64_t block :
       {uint64_t{kDigestBlockSize}, uint64_t{(3 << 19) + 3}, uint64_t{1 << 20}, uint64_t{kBlock}}) {
    SourceOptions o = Small(false);
    o.blockSize = block;
    ArchiveSource source(path, o);
    source.StartDigestOnly();
    const SourceOutcome out = source.Finish();
    ArchiveDigester expected(block, WholeForm::OfBlocks);
    expected.Add(tar);
    EXPECT_EQ(out.digest, expected.Finish()) << block;
  }
}

TEST_F(ArchiveSourceTest, AWholeDigestOfTheBlocksIsMadeAsTheBackUpMakesIt) {
  const std::string tar = TarLike(5 * kBlock + 7);
  ArchiveSource source(Write("a.tar", tar), Small(false));
  (void)ThroughPipe(source);
  SourceOutcome out = source.Finish();
  ArchiveDigester d(kBlock, WholeForm::OfBlocks);
  d.Add(tar);
  EXPECT_EQ(out.digest, d.Finish());
}

TEST_F(ArchiveSourceTest, ADamagedFrameIsGivenAsZerosInItsPlaceAndNamed) {
  const std::string tar = TarLike(8 * kFrame);
  Compressed zst = CompressInFrames(tar);
  // Taken before the byte is changed, as a back-up would have recorded it; the comparison at the
  // end needs both states.
  const ArchiveDigest recorded = DigestOf(zst.bytes);
  const uint64_t third = zst.frames[0].compressed + zst.frames[1].compressed;
  // Its header: zstd frames carry no checksum of their own (the digest
  // finds damage in their data), so it is the frame's structure that fails.
  zst.bytes[third] ^= 0x5a;
  ArchiveSource source(Write("a.tar", zst.bytes), Small());
  const std::string got = ThroughPipe(source);
  SourceOutcome out = source.Finish();
  // An ASSERT because substr throws when its start lies past the end, as it would below with a
  // shorter stream.
  ASSERT_EQ(got.size(), tar.size());
  EXPECT_TRUE(got.substr(0, 2 * kFrame) == tar.substr(0, 2 * kFrame));
  EXPECT_TRUE(got.substr(2 * kFrame, kFrame) == std::string(kFrame, '\0'));
  EXPECT_TRUE(got.substr(3 * kFrame) == tar.substr(3 * kFrame));
  // Damaged frames are named by their offset on the medium, not by their number or their place in
  // the tar stream.
  EXPECT_EQ(out.damagedFrames, std::vector<uint64_t>{third});
  const DigestComparison c = CompareDigests(recorded, out.digest);
  EXPECT_FALSE(c.matches);
  // One changed byte spoils one block, found by dividing its offset: 16000 would lie in block 0
  // and 17000 in block 1.
  EXPECT_EQ(c.damagedBlocks, std::vector<size_t>{third / kBlock});
}

TEST_F(ArchiveSourceTest, WithADamagedTableTheArchiveIsReadAsOneStream) {
  const std::string tar = TarLike(6 * kFrame + 17);
  Compressed zst = CompressInFrames(tar);
  zst.bytes[zst.bytes.size() - 1] ^= 1;  // the table's own magic
  ArchiveSource source(Write("a.tar", zst.bytes), Small());
  // Already so before any start: the constructor has looked at the table and rejected it.
  EXPECT_TRUE(source.Frames().empty());
  const std::string got = ThroughPipe(source);
  SourceOutcome out = source.Finish();
  EXPECT_TRUE(out.tableDamaged);
  EXPECT_TRUE(got == tar);
  // The digest is of the file as it lies, changed byte included, so it agrees with the altered
  // bytes.
  EXPECT_EQ(out.digest, DigestOf(zst.bytes));
}

TEST_F(ArchiveSourceTest, ACutCompressedArchiveGivesWhatItHoldsAndItsDigest) {
  const std::string tar = TarLike(6 * kFrame);
  const Compressed zst = CompressInFrames(tar);
  // Keeps the first frame whole and half of the second, and loses the table with the rest.
  const std::string cut = zst.bytes.substr(0, zst.frames[0].compressed + zst.frames[1].compressed / 2);
  ArchiveSource source(Write("a.tar", cut), Small(true, true));
  const std::string got = ThroughPipe(source);
  SourceOutcome out = source.Finish();
  EXPECT_TRUE(out.tableDamaged);
  EXPECT_TRUE(got == tar.substr(0, got.size()));
  // Only the first frame is sure to come out; how much of the halved one does is left open, hence
  // a lower bound here and a prefix comparison above.
  EXPECT_GE(got.size(), kFrame);
  EXPECT_FALSE(out.streamError.empty());
  EXPECT_EQ(out.digest, DigestOf(cut));
}

TEST_F(ArchiveSourceTest, AConsumerThatEndsEarlyStillLeavesTheWholeDigest) {
  const std::string tar = TarLike(200 * kBlock);  // more than a pipe holds
  const Compressed zst = CompressInFrames(tar);
  for (const std::string* onMedium : {&tar, &zst.bytes}) {
    const std::string path = Write("a.tar", *onMedium);
    {
      ArchiveSource source(path, Small());
      int calls = 0;
      // Accepts the first piece and refuses at the second call, which ends the consumer but not
      // the hashing.
      source.Start([&](std::string_view) { return ++calls < 2; });
      SourceOutcome out = source.Finish();
      EXPECT_TRUE(out.consumerStopped);
      EXPECT_EQ(out.digest, DigestOf(*onMedium));
    }
    {
      // tar ending before the end of the stream: the pipe's reader goes.
      ArchiveSource source(path, Small());
      const int fd = source.StartPipe();
      char buf[100];
      // Waits until the stream has begun, so that the reader goes away in the middle of it.
      ASSERT_GT(::read(fd, buf, sizeof buf), 0);
      ::close(fd);
      SourceOutcome out = source.Finish();
      EXPECT_TRUE(out.consumerStopped);
      // Holds because 3276800 bytes do not fit in the pipe: the source still has some to write
      // when the reader closes, and that write fails.
      EXPECT_LT(out.tarBytes, tar.size());
      EXPECT_EQ(out.digest, DigestOf(*onMedium));
    }
  }
}

// The check is that both scopes end at all. The 655360 bytes overfill a usual pipe, so a source
// that waited for its reader would hang here.
TEST_F(ArchiveSourceTest, CancelledOrDroppedItEndsWithoutWaitingForTheConsumer) {
  const std::string path = Write("a.tar", TarLike(40 * kBlock));
  {
    ArchiveSource source(path, Small());
    const int fd = source.StartPipe();  // nobody reads it
    // Comes before the close, so cancelling has to free a writer that still has an open but idle
    // reader.
    source.Cancel();
    ::close(fd);
    (void)source.Finish();
  }
  {
    ArchiveSource source(path, Small());
    const int fd = source.StartPipe();
    ::close(fd);
  }  // the destructor stops it
}

// A file that cannot be opened is reported by the constructor, not through readError in an
// outcome.
TEST_F(ArchiveSourceTest, AMissingArchiveThrows) {
  EXPECT_THROW(ArchiveSource((dir_ / "none.tar").string()), TapeError);
}

}  // namespace
}  // namespace zobtape
