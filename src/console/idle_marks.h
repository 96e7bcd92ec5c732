// Marks for a test that drives the program in a terminal and needs to know
// when it may look at the screen. With ZOB_TEST_IDLE_FD naming an open
// descriptor that is not a terminal, the program writes to it "idle N\n"
// each time it waits for input with the screen sent and nothing left to do
// (N: the bytes of input it has read), and "child\n" when a child program
// takes the screen. Without the variable (a user's run) nothing is written.
#pragma once
#include <cstdint>
#include <string>

namespace zob {

class IdleMarks {
 public:
  // The descriptor the environment names, taken out of the environment so
  // that child programs neither see it nor inherit it.
  static IdleMarks FromEnvironment();

  void Idle(uint64_t inputBytes);
  void Child();

 private:
  void Write(const std::string& mark);

  int fd_ = -1;
  std::string last_;  // a mark is written once until another comes
};

}  // namespace zob
