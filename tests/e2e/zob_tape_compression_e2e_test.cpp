// Directory cartridges keep their archives zstd-compressed unless labelled
// otherwise: the archive is frames any zstd reads, with their table last;
// list and status say so; the cartridge's label decides, so that one
// labelled before compression stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/zob_tape_fixture.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

class ZobTapeCompression : public ZobTape {
 protected:
  std::string Cartridge() { return tape + "/cartridges/set-1/"; }

  // What a program prints, run from an argument vector through the shell
  // only for its pipe.
  std::string Shell(const std::string& line) {
    Options o;
    o.binary = "/bin/sh";
    o.args = {"-c", line};
    Pty pty(o);
    pty.WaitExit();
    return pty.Output();
  }

  static bool IsZstd(const std::string& bytes) { return bytes.starts_with("\x28\xb5\x2f\xfd"); }
  static bool EndsInFrameTable(const std::string& bytes) { return bytes.ends_with("\xb1\xea\x92\x8f"); }
  static bool IsTar(const std::string& bytes) {
    return bytes.size() > 262 && bytes.substr(257, 5) == "ustar";
  }
};

TEST_F(ZobTapeCompression, ANewCartridgeIsCompressedAndSaysSo) {
  // More than one frame of the tar stream, most of it compressible.
  WriteFile(c + "/numbers.txt", [] {
    std::string s;
    for (int i = 0; s.size() < 9 * 1048576; ++i) s += std::to_string(i) + "\n";
    return s;
  }());
  const auto tree = Tree(c);
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "Compression (zstd)")) << out;
  EXPECT_TRUE(Has(ReadFile(Cartridge() + "label"), "compression zstd\n"));
  const std::string archive = ReadFile(Cartridge() + "0001.tar");
  EXPECT_TRUE(IsZstd(archive));
  EXPECT_TRUE(EndsInFrameTable(archive));
  // Any zstd reads it as one stream.
  EXPECT_TRUE(Has(Shell("zstd -dc '" + Cartridge() + "0001.tar' | tar -tf -"), "./numbers.txt"));
  // The record is of the bytes on the cartridge.
  const std::string catalogue = ReadFile(Cartridge() + "catalogue");
  EXPECT_TRUE(Has(catalogue, "compression zstd\n")) << catalogue;
  EXPECT_TRUE(Has(catalogue, "\nbytes " + std::to_string(archive.size()) + "\n")) << catalogue;

  ASSERT_EQ(Tape({"list"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "compressed (zstd)")) << out;
  EXPECT_TRUE(Has(out, "compressed  (zstd, ")) << out;
  ASSERT_EQ(Tape({"status"}, &out), 0) << out;
  EXPECT_TRUE(Has(out, "In the drive: set-1, Set #1, compressed (zstd)")) << out;

  EXPECT_EQ(Tape({"verify", "C"}, &out), 0) << out;
  ASSERT_EQ(Tape({"restore", "--drive", "C", "--to", dir + "/r"}, &out), 0) << out;
  EXPECT_EQ(Tree(dir + "/r"), tree);
}

// Which cartridges stay as tar writes them: one labelled so by the
// environment or the label command, and one labelled before compression.
TEST_F(ZobTapeCompression, TheLabelDecidesWhetherArchivesAreCompressed) {
  struct Case {
    const char* what;
    std::vector<std::string> labelArgs;  // empty: labelled by the back-up
    std::vector<std::string> env;
    const char* oldLabel;  // written by hand instead, when not null
    bool compressed;
  } cases[] = {
      {"labelled by the back-up", {}, {}, nullptr, true},
      {"the environment asks for none", {}, {kUncompressed}, nullptr, false},
      {"the label command asks for none", {"label", "1", "--compression=none"}, {}, nullptr, false},
      {"relabelled, asked for zstd", {"label", "1", "--compression=zstd"}, {kUncompressed}, nullptr, true},
      {"labelled before compression",
       {},
       {},
       "zob-tape cartridge\nset 1\nid 0123456789abcdef\nlabelled x\n",
       false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    fs::remove_all(tape);
    fs::create_directories(tape);
    Tape({"insert", "set-1"});
    std::string out;
    if (k.oldLabel) WriteFile(Cartridge() + "label", k.oldLabel);
    if (!k.labelArgs.empty()) {
      ASSERT_EQ(Tape(k.labelArgs, &out, k.env), 0) << out;
    }
    ASSERT_EQ(Tape({"backup", "C", "1"}, &out, k.env), 0) << out;
    const std::string archive = ReadFile(Cartridge() + "0001.tar");
    EXPECT_EQ(IsZstd(archive), k.compressed);
    EXPECT_EQ(IsTar(archive), !k.compressed);
    EXPECT_EQ(Has(ReadFile(Cartridge() + "catalogue"), "compression zstd"), k.compressed);
    EXPECT_EQ(Tape({"verify", "C"}, &out), 0) << out;
  }
}

TEST_F(ZobTapeCompression, AnUnknownCompressionIsRefusedBeforeAnythingIsWritten) {
  std::string out;
  EXPECT_EQ(Tape({"backup", "C", "1"}, &out, {"ZOB_TAPE_COMPRESSION=lzma"}), 2) << out;
  EXPECT_TRUE(Has(out, "ZOB_TAPE_COMPRESSION=lzma is neither none nor zstd")) << out;
  EXPECT_FALSE(fs::exists(Cartridge() + "label"));
  EXPECT_EQ(Tape({"label", "1", "--compression=lzma"}, &out), 2) << out;
  EXPECT_FALSE(fs::exists(Cartridge() + "label"));
}

// A compressed back-up cancelled while tar writes into zob-tape keeps what
// the cartridge held, and leaves nothing of its own behind.
TEST_F(ZobTapeCompression, ACancelledCompressedBackUpKeepsTheOldOne) {
  std::string out;
  ASSERT_EQ(Tape({"backup", "C", "1"}, &out), 0) << out;
  const std::string before = ReadFile(Cartridge() + "0001.tar");
  Tape({"check"});  // a new run: the next back-up would overwrite
  WriteFile(c + "/big.bin", std::string(1 << 20, 'b'));
  Pty pty(TapeOptions({"backup", "C", "1"}, {SlowTar()}));
  ASSERT_TRUE(pty.WaitForText("Compression (zstd)", 60000)) << pty.ScreenText();
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(60000), 1);
  EXPECT_TRUE(Has(pty.ScreenText(), "Cancelled by the user.")) << pty.ScreenText();
  EXPECT_EQ(ReadFile(Cartridge() + "0001.tar"), before);
  EXPECT_FALSE(fs::exists(Cartridge() + "incoming.tar"));
  EXPECT_EQ(Tape({"verify", "C"}, &out), 0) << out;
}

}  // namespace
}  // namespace zobtest
