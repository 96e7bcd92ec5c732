/*
 * Passes buffers through CompressFrame and DecompressFrame, whose caller must give the exact
 * uncompressed size and gets a TapeError when the size or the frame does not fit.
 */
#include "tape/io/zstd_frames.h"

#include <gtest/gtest.h>

#include "tape/format/error.h"

namespace zobtape {
namespace {

TEST(ZstdFrames, AFrameComesBackAsItWent) {
  std::string tar(1 << 20, 'x');
  for (size_t i = 0; i < tar.size(); i += 7) tar[i] = static_cast<char>(i * 31);
  const std::string frame = CompressFrame(tar);
  EXPECT_LT(frame.size(), tar.size());
  EXPECT_EQ(DecompressFrame(frame, tar.size()), tar);
  EXPECT_EQ(DecompressFrame(CompressFrame(""), 0), "");
}

TEST(ZstdFrames, DamageOrAWrongSizeThrows) {
  const std::string tar(100000, 'a');
  std::string frame = CompressFrame(tar);
  EXPECT_THROW(DecompressFrame(frame, tar.size() - 1), TapeError);
  EXPECT_THROW(DecompressFrame(frame, tar.size() + 1), TapeError);
  EXPECT_THROW(DecompressFrame(frame.substr(0, frame.size() / 2), tar.size()), TapeError);
  // Flipping bits leaves the frame's length unchanged, so this damage has to show in the content
  // itself.
  frame[frame.size() / 2] ^= 0x55;
  EXPECT_THROW(DecompressFrame(frame, tar.size()), TapeError);
}

}  // namespace
}  // namespace zobtape
