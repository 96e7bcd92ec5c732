#include "console/headless_backend.h"

#include <fcntl.h>
#include <unistd.h>

namespace zob {
namespace {

class HeadlessBackend : public SilentBackend {
 public:
  HeadlessBackend() {
    // A descriptor that never becomes readable: whoever waits on the
    // keyboard beside a child program waits on the child alone.
    if (::pipe2(quiet_, O_CLOEXEC) != 0) quiet_[0] = quiet_[1] = -1;
  }
  ~HeadlessBackend() override {
    for (int fd : quiet_)
      if (fd >= 0) ::close(fd);
  }

  void Poll(int timeoutMs, std::vector<InputEvent>&) override {
    if (timeoutMs > 0) throw NobodyToAnswer();
  }
  int InputFd() override { return quiet_[0]; }

 private:
  int quiet_[2] = {-1, -1};
};

}  // namespace

std::shared_ptr<Backend> MakeHeadlessBackend() { return std::make_shared<HeadlessBackend>(); }

}  // namespace zob
