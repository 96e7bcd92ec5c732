// One member read from its place in an archive: the headers that belong to
// it, its bytes from a plain or compressed archive file with the digest
// checked on the way, the tape's record arithmetic, and tar extracting it
// from those bytes alone. The archives are made by the real tar, with the
// block numbers it reports while writing them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tape/io/archive_reader.h"
#include "tape/io/child_feed.h"
#include "tape/format/digest.h"
#include "tape/format/error.h"
#include "tape/format/member_extent.h"
#include "tape/io/member_reader.h"
#include "tape/io/process.h"
#include "tape/format/seek_table.h"
#include "tape/io/straight_restore.h"
#include "tape/format/fields.h"
#include "tape/format/listing.h"
#include "tape/io/tar_args.h"
#include "tape/io/zstd_frames.h"

namespace fs = std::filesystem;

namespace zobtape {
namespace {

// Archives a small tree with the real tar and checks that single members can be found, read and
// extracted from the block numbers tar reported. Write gives the member list, Named picks a
// member, and its block times kTarBlock is where ParseMemberExtent or a TarStream starts.
// MemberBytes takes such a stream: Start reads the headers, then Next or NextPiece is called until
// it gives nothing, while CheckedFile compares what is read with the digest. RestoreStraight joins
// this to a tar child, and the last tests exercise the feeding of a child by itself.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces what the file held. The temporary stream is closed at the end of the statement, so the
// bytes are there for the next reader.
void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes that compress somewhat, like most files.
std::string Filler(size_t n, unsigned seed) {
  std::string s(n, '\0');
  // The same seed gives the same bytes. The added 1 keeps seed 0 from starting the generator at
  // zero, where the shifts would leave it for good and every byte would be 'a'.
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Only eight letters occur, about three bits of content in each byte, which leaves something
    // to compress.
    s[i] = static_cast<char>('a' + (x % 8));
  }
  return s;
}

// Each test gets a fresh tree under its own temporary folder, and the archives, snapshots and
// output go beside src, not in it, so no archive picks up another.
class MemberReader : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zob-tape-member-XXXXXX";
    root_ = mkdtemp(tmpl);
    src_ = root_ + "/src";
    fs::create_directories(src_ + "/deep");
    Put(src_ + "/small.txt", "small\n");
    Put(src_ + "/empty", "");
    Put(src_ + "/big.bin", Filler(9 * 1048576 + 123, 7));  // more than two frames
    // Longer than the 100 bytes a tar header has for a name, so tar has to store it in some other
    // way; the link target of 180 below does the same for the link field.
    const std::string longName(140, 'n');
    Put(src_ + "/deep/" + longName, "a long name\n");
    fs::create_symlink(std::string(180, 't'), src_ + "/long-link");
    fs::create_symlink("small.txt", src_ + "/link");
    Put(src_ + "/twin", "one of two names\n");
    // Tar stores the data under one of the two names and writes the other as a link to it.
    fs::create_hard_link(src_ + "/twin", src_ + "/hard");
    {
      std::ofstream sparse(src_ + "/sparse", std::ios::binary);
      // Seeking past the end leaves holes where the file system can keep them. The last byte is
      // put at 6 MiB less one, so the file is 6 MiB long with very little data.
      sparse.seekp(3 * 1048576);
      sparse << "in the middle";
      sparse.seekp(6 * 1048576 - 1);
      sparse << 'e';
    }
    // An extended header of its own, where the file system keeps these.
    xattrs_ = ::setxattr((src_ + "/small.txt").c_str(), "user.note", "kept", 4, 0) == 0;
  }
  void TearDown() override { fs::remove_all(root_); }

  // An archive of the tree written as a back-up writes it (or in GNU's
  // format), and the members with the blocks tar gave while writing.
  std::vector<Member> Write(const std::string& archive, bool gnu) {
    CreateArgs a;
    a.archive = archive;
    a.dir = src_;
    // A snapshot for each format: given one from an earlier run, an incremental tar would leave
    // out the contents of unchanged files, and the second archive in a test would lack them.
    a.snapshot = root_ + "/snar-" + std::to_string(gnu);
    std::vector<std::string> argv = TarCreate(a);
    // With -R tar puts the block number before each name it lists, which is where Member::block
    // comes from. It goes in ahead of the last two arguments, which stay at the end.
    argv.insert(argv.end() - 2, "-R");
    if (gnu) {
      // Extended attributes, ACLs, SELinux contexts and pax options are kept in POSIX extended
      // headers, which the GNU format does not have, so these options have to go before that
      // format is asked for.
      std::erase_if(argv, [](const std::string& s) {
        return s.starts_with("--xattrs") || s == "--acls" || s == "--selinux" ||
               s.starts_with("--pax-option");
      });
      argv.insert(argv.end() - 2, "--format=gnu");
    }
    Result r = RunToEnd(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Member> members;
    for (auto line : SplitLines(r.out))
      if (auto m = ParseListingLine(line)) members.push_back(*m);
    return members;
  }

  // Compares the path and not the listed name, since a link's name also carries its target. The
  // result points into the vector, which must outlive it and must not be empty: when nothing
  // matches, the test is failed and the first member stands in.
  static const Member& Named(const std::vector<Member>& members, const std::string& path) {
    for (const Member& m : members)
      if (MemberPath(m) == path) return m;
    ADD_FAILURE() << "no member " << path;
    return members.front();
  }

  std::string root_, src_;
  bool xattrs_ = false;
};

TEST_F(MemberReader, EveryMemberEndsWhereTheNextOneStarts) {
  for (bool gnu : {false, true}) {
    SCOPED_TRACE(gnu ? "GNU format" : "as a back-up writes");
    const std::string archive = root_ + "/a.tar";
    const std::vector<Member> members = Write(archive, gnu);
    ASSERT_GE(members.size(), 10u);
    const std::string bytes = Slurp(archive);
    // The last member is left out, as no next one shows where it ends.
    for (size_t i = 0; i + 1 < members.size(); ++i) {
      const Member& m = members[i];
      SCOPED_TRACE(m.name);
      // The view runs on to the end of the archive, so the parser has to find the member's end
      // from the headers alone.
      ExtentParse p = ParseMemberExtent(std::string_view(bytes).substr(m.block * kTarBlock));
      // GNU tar numbers a member with a long link after its long-link
      // record: its name is cut there, which is seen.
      if (gnu && MemberPath(m) == "./long-link") {
        EXPECT_EQ(p.kind, ExtentParse::Kind::kNotAMember);
        continue;
      }
      ASSERT_EQ(p.kind, ExtentParse::Kind::kFound) << p.why;
      EXPECT_EQ(p.extent.path, MemberPath(m));
      EXPECT_EQ(p.extent.type, m.type);
      if (m.type == '-') {
        EXPECT_EQ(p.extent.size, m.size);
      }
      const Member& next = members[i + 1];
      // The extent covers the headers, the data and its padding, so adding it to the start gives
      // the next member's block. The GNU long link is passed over because its reported block is
      // not where its records begin.
      if (!(gnu && MemberPath(next) == "./long-link")) {
        EXPECT_EQ(m.block * kTarBlock + p.extent.bytes, next.block * kTarBlock) << "next: " << next.name;
      }
    }
  }
}

TEST_F(MemberReader, WhatIsNotAMembersStartIsSeen) {
  const std::string archive = root_ + "/a.tar";
  const std::vector<Member> members = Write(archive, false);
  const std::string bytes = Slurp(archive);
  const Member& small = Named(members, "./small.txt");
  // Starts at the first header that belongs to small.txt, which is the extended one when the
  // attribute could be set.
  const std::string at = bytes.substr(small.block * kTarBlock);
  auto patched = [&](size_t offset, std::string with) {
    std::string b = at;
    // Overwrites as many bytes as it is given, so the rest of the header keeps its offsets. Even
    // the one byte changed in the name no longer agrees with the header's checksum.
    b.replace(offset, with.size(), with);
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
    ExtentParse::Kind kind;
  } cases[] = {
      {"two zero blocks", std::string(1024, '\0'), ExtentParse::Kind::kNotAMember},
      {"a byte of the header changed", patched(3, "X"), ExtentParse::Kind::kNotAMember},
      {"no ustar magic", patched(257, "nottar"), ExtentParse::Kind::kNotAMember},
      {"the middle of a file's data", bytes.substr(Named(members, "./big.bin").block * kTarBlock + 4096),
       ExtentParse::Kind::kNotAMember},
      {"half a header", at.substr(0, 300), ExtentParse::Kind::kNeedMore},
      {"the extended header without its data", at.substr(0, 512), ExtentParse::Kind::kNeedMore},
  };
  for (const Case& c : cases) {
    // Without the attribute the first 512 bytes may be the file's own header, complete as it
    // stands, and the parser would not ask for more.
    if (!xattrs_ && std::string_view(c.what).starts_with("the extended header")) continue;
    ExtentParse p = ParseMemberExtent(c.bytes);
    EXPECT_EQ(p.kind, c.kind) << c.what;
    if (c.kind == ExtentParse::Kind::kNotAMember) {
      EXPECT_FALSE(p.why.empty()) << c.what;
    } else {
      // The parser must ask for more than it was given, or a caller that reads on and tries again
      // would never get further.
      EXPECT_GT(p.needBytes, c.bytes.size()) << c.what;
    }
  }
}

// Octal 12 is 10 and octal 17 is 15, with spaces before it and filler after. A first byte of 0x80
// marks a binary number, high byte first: the 2 has four bytes after it, so it counts 2 << 32. The
// lengths are given because the fields contain zero bytes, at which a plain literal would be cut.
TEST(TarNumber, OctalAndBase256) {
  struct Case {
    std::string field;
    bool ok;
    uint64_t value;
  } cases[] = {
      {std::string("00000000012\0", 12), true, 10},
      {std::string("     17 \0\0\0\0", 12), true, 15},
      {std::string("\x80\0\0\0\0\0\0\x02\0\0\0\0", 12), true, uint64_t{2} << 32},
      {std::string("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 12), false, 0},  // negative
      {std::string("0000008\0", 8), false, 0},
      {std::string("\0\0\0\0", 4), false, 0},
  };
  for (const Case& c : cases) {
    uint64_t v = 0;
    EXPECT_EQ(ParseTarNumber(c.field, v), c.ok) << c.field;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.field;
    }
  }
}

// A record of 65536 bytes holds 128 blocks of 512. Block 300000 is therefore in record 2343, which
// starts at block 299904, and 96 blocks are skipped to reach it.
TEST(TapeRecords, AByteIsInTheRecordOfItsBlock) {
  EXPECT_EQ(TapeRecordBytes(), 65536u);
  struct Case {
    uint64_t block, record, skip;
  } cases[] = {{0, 0, 0},   {1, 0, 512},   {127, 0, 127 * 512},
               {128, 1, 0}, {129, 1, 512}, {300000, 2343, 96 * 512}};
  for (const Case& c : cases) {
    TapePlace p = PlaceOnTape(c.block * kTarBlock);
    EXPECT_EQ(p.record, c.record) << c.block;
    EXPECT_EQ(p.skip, c.skip) << c.block;
  }
}

// Read as a tape is, a record at a time: a file stands for the device
// positioned at the archive's first record.
TEST_F(MemberReader, ATapeGivesTheBytesFromTheBlockInItsRecord) {
  const std::string archive = root_ + "/a.tar";
  const std::vector<Member> members = Write(archive, false);
  const std::string tar = Slurp(archive);
  const Member& m = Named(members, "./big.bin");
  ASSERT_LT(m.block, 128u) << "in the first record: no mt needed";
  TapeStream tape(archive, m.block * kTarBlock);
  std::string got;
  // An empty piece means the end of the stream.
  for (std::string piece; !(piece = tape.Next()).empty();) {
    EXPECT_LE(piece.size(), TapeRecordBytes());
    got += piece;
  }
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of data; the other
  // large comparisons do the same.
  EXPECT_TRUE(got == tar.substr(m.block * kTarBlock));
}

// The archive's tar stream cut into frames and compressed, with its table,
// as a compressed cartridge holds it.
std::string Compressed(const std::string& tar) {
  std::string out;
  std::vector<FrameSizes> frames;
  // The last piece is shorter when the size is no multiple of kFrameBytes, as substr stops at the
  // end, so the table records the real size of each piece beside its compressed size.
  for (size_t at = 0; at < tar.size(); at += kFrameBytes) {
    std::string piece = tar.substr(at, kFrameBytes);
    std::string frame = CompressFrame(piece);
    frames.push_back({static_cast<uint32_t>(frame.size()), static_cast<uint32_t>(piece.size())});
    out += frame;
  }
  return out + FormatSeekTable(frames);
}

std::string AllOf(MemberBytes& bytes) {
  std::string out;
  for (std::string piece; !(piece = bytes.Next()).empty();) out += piece;
  return out;
}

// The same through NextPiece, with each range of the file read where it
// lies, as the splice gives it to tar.
std::string AllPiecesOf(MemberBytes& bytes) {
  std::string out;
  for (FeedPiece piece; !(piece = bytes.NextPiece()).Empty();) {
    // A piece without a descriptor carries its bytes itself; otherwise it names a range of the
    // file by offset and length.
    if (piece.fd < 0) {
      out += piece.bytes;
      continue;
    }
    std::string range(piece.length, '\0');
    // pread leaves the descriptor's own position alone, so reading here cannot disturb the stream
    // that still uses it.
    EXPECT_EQ(::pread(piece.fd, range.data(), range.size(), static_cast<off_t>(piece.offset)),
              static_cast<ssize_t>(range.size()));
    out += range;
  }
  return out;
}

using ReadAll = std::string (*)(MemberBytes&);
// The tests loop over both ways of draining a member, so a difference between copying and splicing
// shows up under its name.
const std::pair<const char*, ReadAll> kReadings[] = {{"read", AllOf}, {"spliced", AllPiecesOf}};

TEST_F(MemberReader, AMembersBytesComeAloneFromAPlainOrCompressedFile) {
  const std::string archive = root_ + "/a.tar", packed = root_ + "/a.tar.zst";
  const std::vector<Member> members = Write(archive, false);
  const std::string tar = Slurp(archive);
  Put(packed, Compressed(tar));
  for (const char* path : {"./big.bin", "./small.txt", "./sparse", "./long-link"}) {
    const Member& m = Named(members, path);
    const uint64_t from = m.block * kTarBlock;
    const uint64_t length = ParseMemberExtent(std::string_view(tar).substr(from)).extent.bytes;
    // The member is followed by two zero blocks, the mark that ends a tar archive, so tar sees a
    // complete archive of one member.
    const std::string expected = tar.substr(from, length) + std::string(1024, '\0');
    for (bool compressed : {false, true}) {
      SCOPED_TRACE(std::string(path) + (compressed ? ", compressed" : ", plain"));
      const std::string file = compressed ? packed : archive;
      // The digest is of the file as stored, so for the packed one it covers the compressed bytes.
      CheckedFile checked(file, DigestOfFile(file));
      std::unique_ptr<TarStream> stream;
      for (auto [how, all] : kReadings) {
        SCOPED_TRACE(how);
        // A stream only goes forward, so each way of reading needs a new one. The start is an
        // offset in the tar stream in both cases; for the packed file the seek table turns it into
        // a frame.
        stream = compressed ? std::unique_ptr<TarStream>(std::make_unique<CompressedFileStream>(
                                  checked, *ReadSeekTable(checked.Fd()), from))
                            : std::make_unique<PlainFileStream>(checked, from);
        MemberBytes bytes(*stream);
        ASSERT_EQ(bytes.Start().kind, ExtentParse::Kind::kFound);
        EXPECT_TRUE(all(bytes) == expected);
        EXPECT_TRUE(checked.DamagedBlocks().empty());
      }
    }
  }
}

TEST_F(MemberReader, DamageInTheBlocksReadIsNamedAndOnlyThere) {
  const std::string archive = root_ + "/a.tar";
  const std::vector<Member> members = Write(archive, false);
  const std::string good = Slurp(archive);
  // Taken before any damage is done; each case below writes its bad copy from the good bytes and
  // is checked against this digest.
  const ArchiveDigest digest = DigestOfFile(archive);
  const Member& big = Named(members, "./big.bin");
  const uint64_t inBig = big.block * kTarBlock + 5 * 1048576;  // its data, in digest block 1
  const uint64_t lastBlock = (good.size() - 1) / kDigestBlockSize;
  struct Case {
    const char* what;
    uint64_t at;
    std::vector<size_t> damaged;
  } cases[] = {{"in the member's data", inBig, {inBig / kDigestBlockSize}},
               {"after the member", good.size() - 2, {lastBlock}},
               {"nowhere", 0, {}}};
  for (const Case& c : cases)
    for (auto [how, all] : kReadings) {
      SCOPED_TRACE(std::string(c.what) + ", " + how);
      std::string bad = good;
      // One flipped bit is enough, and the length stays the same. In the case without damage the
      // offset is not used.
      if (!c.damaged.empty()) bad[c.at] = static_cast<char>(bad[c.at] ^ 1);
      Put(archive, bad);
      CheckedFile checked(archive, digest);
      PlainFileStream stream(checked, big.block * kTarBlock);
      MemberBytes bytes(stream);
      ASSERT_EQ(bytes.Start().kind, ExtentParse::Kind::kFound);
      // The member has to be read to its end first, because blocks are checked only as they are
      // read.
      all(bytes);
      // The member ends in the last digest block: the damage after it is in
      // a block that was read.
      EXPECT_EQ(checked.DamagedBlocks(), c.damaged);
    }
}

TEST_F(MemberReader, AnArchiveCutInsideTheMemberIsAnError) {
  const std::string archive = root_ + "/a.tar";
  const std::vector<Member> members = Write(archive, false);
  const Member& big = Named(members, "./big.bin");
  // The cut leaves the headers and about 2 of the 9 MiB, so Start still succeeds and the error can
  // come only while the data is read.
  Put(archive, Slurp(archive).substr(0, big.block * kTarBlock + 2 * 1048576));
  for (auto [how, all] : kReadings) {
    SCOPED_TRACE(how);
    // No digest is given, so it is the missing bytes that must raise the error and not a failed
    // check.
    CheckedFile checked(archive, std::nullopt);
    PlainFileStream stream(checked, big.block * kTarBlock);
    MemberBytes bytes(stream);
    ASSERT_EQ(bytes.Start().kind, ExtentParse::Kind::kFound);
    EXPECT_THROW(all(bytes), std::exception);
  }
}

TEST_F(MemberReader, TarExtractsAMemberFromItsBytesAlone) {
  const std::string archive = root_ + "/a.tar", packed = root_ + "/b.tar";
  std::vector<Member> members = Write(archive, false);
  Put(packed, Compressed(Slurp(archive)));
  struct Case {
    std::string path;
    std::string file;
  } cases[] = {{"./big.bin", archive}, {"./sparse", packed},     {"./long-link", archive},
               {"./empty", packed},    {"./small.txt", archive}, {"./deep/" + std::string(140, 'n'), packed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " from " + c.file);
    const std::string out = root_ + "/out";
    // Emptied for each case, or the count of files at the end would include those of the case
    // before.
    fs::remove_all(out);
    fs::create_directories(out);
    ArchivePlace place{c.file, false, DigestOfFile(c.file), std::nullopt};
    const Member& m = Named(members, c.path);
    // The archive name "-" makes tar read its standard input, which is fed with the member's
    // bytes.
    StraightRestore s = RestoreStraight(place, m, TarExtract("-", out, {c.path}));
    ASSERT_TRUE(s.done) << s.why;
    EXPECT_EQ(s.tar.status, 0) << s.tar.err;
    EXPECT_TRUE(s.problems.empty());
    const fs::path restored = fs::path(out) / c.path, original = fs::path(src_) / c.path;
    // The target of this link does not exist, so the links are compared by what they hold and not
    // by reading through them.
    if (m.type == 'l') {
      EXPECT_EQ(fs::read_symlink(restored), fs::read_symlink(original));
    } else {
      EXPECT_TRUE(Slurp(restored) == Slurp(original));
    }
    if (c.path == "./small.txt" && xattrs_) {
      char note[8] = {};
      EXPECT_EQ(::getxattr(restored.c_str(), "user.note", note, sizeof note), 4) << "its extended header";
    }
    std::vector<std::string> left;
    // Directories are not counted: the member with the long name needs its parent folder made too.
    for (const auto& e : fs::recursive_directory_iterator(out))
      if (!e.is_directory()) left.push_back(e.path().string());
    EXPECT_EQ(left.size(), 1u) << "only the member asked for";
  }
}

TEST_F(MemberReader, AMemberListThatDoesNotMatchTheArchiveIsNotUsed) {
  const std::string archive = root_ + "/a.tar";
  const std::vector<Member> members = Write(archive, false);
  const Member small = Named(members, "./small.txt");
  // Each copy is wrong in one field only. The real size is 6, the place one block after the start
  // of big.bin is not that of small.txt, and block 1 << 30 is at 512 GiB, far past the end.
  Member otherName = small, otherSize = small, otherPlace = small, pastTheEnd = small;
  otherName.name = "./other.txt";
  otherSize.size = 7;
  otherPlace.block = Named(members, "./big.bin").block + 1;
  pastTheEnd.block = 1 << 30;
  for (const Member& m : {otherName, otherSize, otherPlace, pastTheEnd}) {
    StraightRestore s =
        RestoreStraight({archive, false, std::nullopt, false}, m, TarExtract("-", root_, {"./x"}));
    EXPECT_FALSE(s.done) << m.name << " " << m.size << " " << m.block;
    // A refusal has to carry its reason along with done being false.
    EXPECT_FALSE(s.why.empty());
  }
  struct Case {
    char type;
    uint64_t block;
    bool straight;
  } cases[] = {{'-', 7, true},  {'l', 7, true},  {'-', 0, false},
               {'d', 7, false}, {'h', 7, false}, {kUncertain, 7, false}};
  // Only a file or a symbolic link with a known block goes straight. Block 0 is refused even for a
  // file, a directory is more than one member, and a hard link has no data of its own.
  for (const Case& c : cases) {
    Member m;
    m.type = c.type;
    m.block = c.block;
    EXPECT_EQ(!WhyNotStraight(m), c.straight) << c.type << " " << c.block;
  }
}

TEST(ChildFeed, AChildThatStopsReadingEndsTheFeed) {
  size_t given = 0;
  // The child leaves after 10 bytes while up to 999 pieces of 64 KiB are on offer. The broken pipe
  // must end the feed early and quietly, which the count below shows.
  Result r = RunFeeding({"head", "-c", "10"}, [&] {
    ++given;
    return given < 1000 ? std::string(1 << 16, 'x') : std::string();
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(10, 'x'));
  EXPECT_LT(given, 1000u);
  // Three pieces of 100000 bytes are given and the fourth call returns an empty string, which ends
  // the input.
  Result all =
      RunFeeding({"wc", "-c"}, [n = 0]() mutable { return ++n <= 3 ? std::string(100000, 'y') : ""; });
  EXPECT_EQ(all.out, "300000\n");
  // An error thrown by the source reaches the caller; the child must not be taken to have had all
  // its input.
  EXPECT_THROW(RunFeeding({"cat"}, []() -> std::string { throw std::runtime_error("read error"); }),
               std::runtime_error);
}

// Ranges of a file are spliced between bytes, in order; a range the file
// does not hold whole is an error, not a short feed.
TEST(ChildFeed, RangesOfAFileGoInTheirPlaceAmongTheBytes) {
  char tmpl[] = "/tmp/zob-tape-feed-XXXXXX";
  const std::string dir = mkdtemp(tmpl), file = dir + "/data";
  const std::string data = Filler(3 * (1 << 20) + 77, 3);
  Put(file, data);
  zob::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(fd);
  // The range leaves out ten bytes at each end of the file, so a feed that ignored the offset or
  // the length would give a different result. For a piece of bytes the length field stays 0.
  const std::vector<FeedPiece> pieces = {
      {.bytes = "head:", .fd = -1, .offset = 0, .length = 0},
      {.bytes = {}, .fd = fd.Get(), .offset = 10, .length = data.size() - 20},
      {.bytes = ":tail", .fd = -1, .offset = 0, .length = 0},
  };
  const std::string out = dir + "/out";
  size_t n = 0;
  // An empty FeedPiece ends the input once the three are used up.
  Result r =
      RunFeeding({"sh", "-c", "cat > " + out}, [&] { return n < pieces.size() ? pieces[n++] : FeedPiece{}; });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Slurp(out) == "head:" + data.substr(10, data.size() - 20) + ":tail");
  bool given = false;
  // The range starts at 100 but has the length of the whole file, so its last 100 bytes do not
  // exist. The source ends after this one piece, so a feed that let the shortage pass would return
  // normally and fail the test.
  EXPECT_THROW(RunFeeding({"sh", "-c", "cat > /dev/null"},
                          [&] {
                            if (given) return FeedPiece{};
                            given = true;
                            return FeedPiece{
                                .bytes = {}, .fd = fd.Get(), .offset = 100, .length = data.size()};
                          }),
               TapeError);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zobtape
