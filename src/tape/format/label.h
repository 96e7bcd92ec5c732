// The label a cartridge carries: its set, its id, when it was labelled and
// how its archives are kept.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zobtape {

// How a cartridge's archives are kept: as tar wrote them, or cut into zstd
// frames (directory cartridges only; tape drives compress in hardware).
enum class Compression { None, Zstd };
// "none", "zstd"; nothing for any other word.
std::optional<Compression> ParseCompression(std::string_view word);
std::string CompressionName(Compression c);
// What the compressed bytes are of the tar stream's: "47%" ("-" for none).
std::string CompressionRatio(uint64_t compressedBytes, uint64_t tarBytes);

struct Label {
  int set = 0;          // 1 to 8
  std::string id;       // random, fixed when the cartridge is first labelled
  std::string created;  // date and time of the labelling
  // Of the archives written from now on; a label without the line is of a
  // cartridge made before compression, which stays uncompressed.
  Compression compression = Compression::None;
  // A tape device's cartridge: the drive's block size it is written with
  // (MTSETBLK), 0 for variable records (each a tar record of 64 KiB).
  std::optional<uint32_t> blockSize = std::nullopt;
  // A directory cartridge holds at most this many bytes of archives (a
  // removable disk of that size); a back-up that reaches it goes on on the
  // next cartridge of the set. Nothing: as much as its disk takes.
  std::optional<uint64_t> capacity = std::nullopt;
  // Its place among the cartridges of the set that one back-up may span:
  // 1 for the first (and for a label without the line), the cartridge a
  // back-up starts on; first is the first one's id (empty for the first
  // itself); continues, the id of the back-up whose next part it holds.
  int place = 1;
  std::string first = {};
  std::string continues = {};
};
std::string FormatLabel(const Label& label);
std::optional<Label> ParseLabel(std::string_view text);
// "Set #3", or "Modified Files" for set 8.
std::string SetName(int set);

}  // namespace zobtape
