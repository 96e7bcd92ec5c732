#include "console/headless_backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>

#include "base/unique_fd.h"

namespace zob {
namespace {

class HeadlessBackend : public SilentBackend {
 public:
  HeadlessBackend() {
    // A descriptor that never becomes readable: whoever waits on the
    // keyboard beside a child program waits on the child alone.
    if (std::optional<Pipe> p = MakePipe(O_CLOEXEC)) quiet_ = std::move(*p);
  }

  void Poll(int timeoutMs, std::vector<InputEvent>&) override {
    if (timeoutMs > 0) throw NobodyToAnswer();
  }
  int InputFd() override { return quiet_.read.Get(); }

 private:
  Pipe quiet_;
};

}  // namespace

std::shared_ptr<Backend> MakeHeadlessBackend() { return std::make_shared<HeadlessBackend>(); }

}  // namespace zob
