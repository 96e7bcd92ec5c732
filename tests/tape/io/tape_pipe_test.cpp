// An archive between a pipe and a tape, stood for by a socket of packets
// (a write is a record, a read returns one, the peer's end is the
// filemark) and by /dev/full (a tape with no room left).
#include "tape/io/tape_pipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/unique_fd.h"

namespace zobtape {
namespace {

struct Tape {
  zob::UniqueFd drive, far;  // the end TapePipe uses, and the test's
  Tape() {
    int sv[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv), 0);
    drive.Reset(sv[0]);
    far.Reset(sv[1]);
  }
};

std::string Bytes(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 251);
  return s;
}

// However the stream comes in pieces, it goes onto tape in whole records,
// the last one as long as what is left.
TEST(TapePipe, ToTapeWritesWholeRecordsWhateverThePieces) {
  Tape tape;
  auto pipe = TapePipe::ToTape(std::move(tape.drive), 4096);
  zob::UniqueFd in(pipe->TakePipeEnd());
  const std::string stream = Bytes(3 * 4096 + 100, 'a');
  for (size_t at = 0, piece = 1; at < stream.size(); at += piece, piece = piece * 7 % 5003 + 1)
    ASSERT_TRUE(zob::WriteAll(in.Get(), std::string_view(stream).substr(at, piece)));
  in.Reset();
  EXPECT_EQ(pipe->Finish(), "");
  EXPECT_EQ(pipe->Bytes(), stream.size());

  std::vector<size_t> records;
  std::string got;
  std::string buf(1 << 16, '\0');
  ssize_t n;
  while ((n = ::recv(tape.far.Get(), buf.data(), buf.size(), MSG_DONTWAIT)) > 0) {
    records.push_back(static_cast<size_t>(n));
    got.append(buf, 0, static_cast<size_t>(n));
  }
  EXPECT_EQ(records, (std::vector<size_t>{4096, 4096, 4096, 100}));
  EXPECT_EQ(got, stream);
}

TEST(TapePipe, ToTapeSaysWhyTheTapeCannotBeWritten) {
  zob::UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full);
  auto pipe = TapePipe::ToTape(std::move(full), 4096);
  zob::UniqueFd in(pipe->TakePipeEnd());
  ASSERT_TRUE(zob::WriteAll(in.Get(), Bytes(4096, 'b')));
  in.Reset();
  const std::string why = pipe->Finish();
  EXPECT_NE(why.find("cannot write on the tape"), std::string::npos) << why;
  EXPECT_NE(why.find("No space left"), std::string::npos) << why;
}

// The records of the tape file, up to the filemark, in order.
TEST(TapePipe, FromTapeReadsTheRecordsToTheFilemark) {
  Tape tape;
  const std::vector<std::string> records = {Bytes(10, 'c'), Bytes(5000, 'd'), Bytes(4096, 'e')};
  for (const auto& r : records)
    ASSERT_EQ(::send(tape.far.Get(), r.data(), r.size(), 0), static_cast<ssize_t>(r.size()));
  ::shutdown(tape.far.Get(), SHUT_WR);
  auto pipe = TapePipe::FromTape(std::move(tape.drive), 8192);
  zob::UniqueFd out(pipe->TakePipeEnd());
  std::string got, buf(1 << 16, '\0');
  while (auto n = zob::ReadFull(out.Get(), buf.data(), buf.size())) {
    if (*n == 0) break;
    got.append(buf, 0, *n);
  }
  EXPECT_EQ(pipe->Finish(), "");
  EXPECT_EQ(got, records[0] + records[1] + records[2]);
}

// tar there may stop reading before the end: no error, and no SIGPIPE
// ending the program.
TEST(TapePipe, FromTapeEndsQuietlyWhenTheReaderStopsEarly) {
  Tape tape;
  // More than the pipe holds, in few packets (the socket queues few).
  const std::string record = Bytes(32768, 'f');
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(::send(tape.far.Get(), record.data(), record.size(), MSG_DONTWAIT), 32768)
        << std::strerror(errno);
  ::shutdown(tape.far.Get(), SHUT_WR);
  auto pipe = TapePipe::FromTape(std::move(tape.drive), 32768);
  zob::UniqueFd out(pipe->TakePipeEnd());
  char first[100];
  ASSERT_EQ(::read(out.Get(), first, sizeof first), static_cast<ssize_t>(sizeof first));
  out.Reset();
  EXPECT_EQ(pipe->Finish(), "");
}

}  // namespace
}  // namespace zobtape
