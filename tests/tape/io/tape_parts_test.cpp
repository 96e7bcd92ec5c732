// An archive's tar stream across tape cartridges: /dev/full stands for a
// cartridge with no room left (every write refused with ENOSPC), a socket
// of packets for one with room (a write is a record, a read returns one).
#include "tape/io/tape_parts.h"

#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "tape/format/digest.h"
#include "tape/format/error.h"

namespace zobtape {
namespace {

struct Tape {
  zob::UniqueFd drive, far;  // the end the writer uses, and the test's
  Tape() {
    int sv[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv), 0);
    drive.Reset(sv[0]);
    far.Reset(sv[1]);
  }
  std::vector<std::string> Records() const {
    std::vector<std::string> out;
    std::string buf(1 << 16, '\0');
    ssize_t n;
    while ((n = ::recv(far.Get(), buf.data(), buf.size(), MSG_DONTWAIT)) > 0)
      out.emplace_back(buf, 0, static_cast<size_t>(n));
    return out;
  }
};

zob::UniqueFd Full() { return zob::UniqueFd(::open("/dev/full", O_WRONLY | O_CLOEXEC)); }

std::string Bytes(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 251);
  return s;
}

// The record the full cartridge refused goes whole onto the next one, and
// the stream goes on there in records of the same size.
TEST(TapePartWriter, TheRefusedRecordStartsTheNextPart) {
  TapePartWriter writer(Full(), 4096);
  const std::string stream = Bytes(3 * 4096, 'a');
  std::thread tar([&, in = zob::UniqueFd(writer.TakePipeEnd())] { (void)zob::WriteAll(in.Get(), stream); });
  ASSERT_TRUE(writer.AwaitNextPart());
  Tape next;
  writer.ContinueOn(std::move(next.drive));
  tar.join();
  EXPECT_EQ(writer.Finish(), "");
  EXPECT_EQ(writer.Parts(), (std::vector<uint64_t>{0, stream.size()}));
  // The refused record is hashed once, with the part that holds it.
  EXPECT_EQ(writer.PartDigests(), (std::vector<std::string>{Sha256Hex(""), Sha256Hex(stream)}));
  const std::vector<std::string> records = next.Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0] + records[1] + records[2], stream);
}

// A next cartridge that has no room for the first record, or no next one
// at all: the writing ends with the reason, and tar meets a broken pipe.
TEST(TapePartWriter, NoRoomOnTheNextCartridgeOrNoneEndsTheWriting) {
  struct Case {
    const char* name;
    bool another;  // a next cartridge is given (with no room), else Stop
    const char* why;
  };
  const Case cases[] = {
      {"a full next cartridge", true, "refused the first record of its part"},
      {"no next cartridge", false, "no next cartridge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TapePartWriter writer(Full(), 4096);
    zob::UniqueFd in(writer.TakePipeEnd());
    ASSERT_TRUE(zob::WriteAll(in.Get(), Bytes(4096, 'b')));
    ASSERT_TRUE(writer.AwaitNextPart());
    if (c.another)
      writer.ContinueOn(Full());
    else
      writer.Stop("no next cartridge");
    EXPECT_FALSE(writer.AwaitNextPart());
    ::signal(SIGPIPE, SIG_IGN);
    EXPECT_FALSE(zob::WriteAll(in.Get(), Bytes(8 * 65536, 'c')));
    EXPECT_NE(writer.Finish().find(c.why), std::string::npos) << writer.Finish();
  }
}

// tar stopped while the writer waits for the next cartridge: Finish does
// not wait for one.
TEST(TapePartWriter, FinishStopsAWriterWaitingForTheNextCartridge) {
  TapePartWriter writer(Full(), 4096);
  zob::UniqueFd in(writer.TakePipeEnd());
  ASSERT_TRUE(zob::WriteAll(in.Get(), Bytes(4096, 'd')));
  in.Reset();
  ASSERT_TRUE(writer.AwaitNextPart());
  EXPECT_EQ(writer.Finish(), "");
  EXPECT_EQ(writer.Parts(), (std::vector<uint64_t>{0}));
}

// Reading, each part is read to its filemark in turn into the one stream;
// a part that cannot be had ends it, and says so.
TEST(TapePartReader, ThePartsMakeOneStreamAndOneNotThereIsNamed) {
  const std::vector<std::string> parts = {Bytes(4096, 'x'), Bytes(8192, 'y'), Bytes(100, 'z')};
  for (const bool missing : {false, true}) {
    SCOPED_TRACE(missing ? "the last not there" : "all there");
    std::vector<Tape> tapes(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
      ASSERT_EQ(::send(tapes[i].far.Get(), parts[i].data(), parts[i].size(), 0),
                static_cast<ssize_t>(parts[i].size()));
      tapes[i].far.Reset();  // the filemark
    }
    TapePartReader reader(parts.size(), 1 << 16, [&](size_t i) {
      if (missing && i == 2) throw TapeError("cartridge 3 is not in the drive");
      return std::move(tapes[i].drive);
    });
    zob::UniqueFd out(reader.Start());
    std::string buf(1 << 16, '\0'), all;
    while (auto n = zob::ReadFull(out.Get(), buf.data(), buf.size())) {
      if (*n == 0) break;
      all.append(buf, 0, *n);
    }
    const TapePartsRead r = reader.Finish();
    EXPECT_EQ(all, missing ? parts[0] + parts[1] : parts[0] + parts[1] + parts[2]);
    EXPECT_EQ(r.error, missing ? "cartridge 3 is not in the drive" : "");
    EXPECT_EQ(r.notOpened, missing);
    EXPECT_EQ(r.bytes,
              missing ? (std::vector<uint64_t>{4096, 8192, 0}) : (std::vector<uint64_t>{4096, 8192, 100}));
    // A digest for each part read to its filemark, and none for the one not had.
    std::vector<std::string> digests = {Sha256Hex(parts[0]), Sha256Hex(parts[1])};
    if (!missing) digests.push_back(Sha256Hex(parts[2]));
    EXPECT_EQ(r.digests, digests);
  }
}

}  // namespace
}  // namespace zobtape
