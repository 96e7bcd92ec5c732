// A compressed archive written from a pipe: the frames decompress to the
// stream in order, the table says where they are, and the digest is of the
// file as written.
#include "tape/io/archive_sink.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tape/io/archive_reader.h"
#include "tape/format/error.h"
#include "tape/io/zstd_frames.h"

namespace zobtape {
namespace {

namespace fs = std::filesystem;

class Sink : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zob-sink-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ::signal(SIGPIPE, SIG_IGN);  // a sink that fails closes the pipe under the writer
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // Writes the stream into the sink's pipe as tar would, in records.
  static void Feed(int fd, const std::string& stream) {
    for (size_t at = 0; at < stream.size();) {
      ssize_t n = ::write(fd, stream.data() + at, std::min<size_t>(65536, stream.size() - at));
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    ::close(fd);
  }

  std::string dir_;
};

// Sizes around the frame's: none, less than one, exactly one, and a
// partial last frame after whole ones; one worker, and more workers than
// frames, so that frames finish out of order.
TEST_F(Sink, TheFramesHoldTheStreamInOrderAndTheDigestIsOfTheFile) {
  struct Case {
    size_t size, workers;
  };
  for (Case c : {Case{0, 1}, Case{1000, 1}, Case{kFrameBytes, 2}, Case{2 * kFrameBytes + 12345, 1},
                 Case{2 * kFrameBytes + 12345, 8}, Case{9 * kFrameBytes + 1, 8}}) {
    const size_t size = c.size;
    SCOPED_TRACE(testing::Message() << size << " bytes, " << c.workers << " workers");
    std::string stream(size, '\0');
    for (size_t i = 0; i < size; ++i) stream[i] = static_cast<char>((i * 7919) % 251 + (i / 100000) % 3);
    const std::string path = dir_ + "/archive.tar";
    SinkResult r;
    {
      CompressedSink sink(path, true, kCompressionLevel, c.workers);
      EXPECT_EQ(sink.Workers(), c.workers);
      std::thread tar(Feed, sink.TakeTarEnd(), stream);
      tar.join();
      r = sink.Finish();
      EXPECT_EQ(sink.WrittenBytes(), r.bytes);
    }
    const std::string file = ReadAll(path);
    EXPECT_EQ(r.bytes, file.size());
    EXPECT_EQ(r.tarBytes, size);
    ASSERT_TRUE(r.digest);
    EXPECT_TRUE(CompareDigests(*r.digest, DigestOfFile(path)).matches);

    auto tableBytes = SeekTableBytes(std::string_view(file).substr(file.size() - kSeekFooterBytes));
    ASSERT_TRUE(tableBytes);
    auto frames = ParseSeekTable(std::string_view(file).substr(file.size() - *tableBytes));
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->size(), (size + kFrameBytes - 1) / kFrameBytes);
    std::string back;
    size_t at = 0;
    for (const FrameSizes& f : *frames) {
      EXPECT_LE(f.decompressed, kFrameBytes);
      back += DecompressFrame(std::string_view(file).substr(at, f.compressed), f.decompressed);
      at += f.compressed;
    }
    EXPECT_EQ(at + *tableBytes, file.size());
    EXPECT_TRUE(back == stream);
  }
}

TEST_F(Sink, AFileThatCannotBeWrittenIsAnError) {
  EXPECT_THROW(CompressedSink(dir_ + "/no/such/folder/archive.tar", true, kCompressionLevel), TapeError);
}

// A write that fails mid-way stops the sink and breaks the pipe, so that
// tar ends instead of waiting for it.
TEST_F(Sink, AWriteThatFailsBreaksThePipe) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  CompressedSink sink("/dev/full", false, kCompressionLevel);
  std::string stream(3 * kFrameBytes, 'z');
  std::thread tar(Feed, sink.TakeTarEnd(), stream);
  tar.join();  // returns: the pipe broke or took everything
  EXPECT_THROW(sink.Finish(), TapeError);
  EXPECT_NE(sink.Error().find("/dev/full"), std::string::npos) << sink.Error();
}

}  // namespace
}  // namespace zobtape
