/*
 * Compresses and decompresses single zstd frames in memory, with one kept context per thread for
 * each direction, so threads share no state. CompressFrame is CompressFrameInto with a buffer of
 * its own, and failures of libzstd come out as TapeError.
 */
#include "tape/io/zstd_frames.h"

#include <zstd.h>

#include "tape/format/error.h"

#include <memory>

namespace zobtape {
namespace {
struct FreeCCtx {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct FreeDCtx {
  void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};
}  // namespace

size_t CompressedBound(size_t tarBytes) { return ZSTD_compressBound(tarBytes); }

size_t CompressFrameInto(std::string_view tarBytes, char* out, size_t capacity, int level) {
  // One context per thread, kept: making one costs more than a small frame.
  thread_local std::unique_ptr<ZSTD_CCtx, FreeCCtx> context(ZSTD_createCCtx());
  ZSTD_CCtx* cctx = context.get();
  if (!cctx) throw TapeError("zstd cannot be started (out of memory)");
  size_t n = ZSTD_compressCCtx(cctx, out, capacity, tarBytes.data(), tarBytes.size(), level);
  if (ZSTD_isError(n)) throw TapeError(std::string("zstd failed: ") + ZSTD_getErrorName(n));
  return n;
}

std::string CompressFrame(std::string_view tarBytes, int level) {
  // Sized for the worst case first, then cut to the frame's real length.
  std::string out(ZSTD_compressBound(tarBytes.size()), '\0');
  out.resize(CompressFrameInto(tarBytes, out.data(), out.size(), level));
  return out;
}

std::string DecompressFrame(std::string_view frame, uint64_t expectedBytes) {
  std::string out(expectedBytes, '\0');
  thread_local std::unique_ptr<ZSTD_DCtx, FreeDCtx> context(ZSTD_createDCtx());
  ZSTD_DCtx* dctx = context.get();
  if (!dctx) throw TapeError("zstd cannot be started (out of memory)");
  // With expectedBytes 80, a frame of 100 bytes fails here for want of room; one of 60 succeeds
  // and is caught by the comparison of n below.
  size_t n = ZSTD_decompressDCtx(dctx, out.data(), out.size(), frame.data(), frame.size());
  if (ZSTD_isError(n)) throw TapeError(std::string("a compressed frame is damaged: ") + ZSTD_getErrorName(n));
  if (n != expectedBytes) throw TapeError("a compressed frame holds fewer bytes than its table says");
  return out;
}

}  // namespace zobtape
