#include "app/child_runner.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "base/child_start.h"
#include "base/drive_map.h"
#include "base/unique_fd.h"
#include "app/child_emulation.h"
#include "child_term/child_screen.h"
#include "console/console.h"
#include "console/terminal.h"

extern char** environ;

namespace zob {
namespace {

using Clock = std::chrono::steady_clock;

// Live display: at most one repaint in this time (the terminal itself
// shows at most about 60 frames a second, and may hold a frame back that
// comes sooner: the last frame is shown again once that has passed).
constexpr auto kRepaintEvery = std::chrono::milliseconds(20);
constexpr auto kShowAgainAfter = std::chrono::milliseconds(25);
// After the child has ended, output still on its way is read for this long
// at most (a background job it left may keep the terminal open).
constexpr auto kDrainQuiet = std::chrono::milliseconds(200);
constexpr auto kDrainLimit = std::chrono::milliseconds(2000);
constexpr size_t kMaxPendingInput = 64 * 1024;
constexpr auto kInputLinger = std::chrono::milliseconds(200);

std::vector<std::string> ChildEnvironment(const DriveMap& drives) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view v(*e);
    auto name = v.substr(0, v.find('='));
    // The child's terminal has its own size and type; drive variables are
    // ours to set.
    if (name == "TERM" || name == "LINES" || name == "COLUMNS" || name.starts_with("ZOB_DRIVE_")) continue;
    env.emplace_back(v);
  }
  env.emplace_back("TERM=xterm-256color");
  for (auto& d : DriveEnvironment(drives)) env.push_back(d);
  return env;
}

// The child's terminal: the side we read and write, and the child's side.
struct ChildTerminal {
  UniqueFd master;
  UniqueFd child;
};

std::optional<ChildTerminal> OpenChildTerminal() {
  struct winsize ws {};
  ws.ws_row = kRows;
  ws.ws_col = kCols;
  int master = -1, child = -1;
  if (::openpty(&master, &child, nullptr, nullptr, &ws) != 0) return std::nullopt;
  ChildTerminal t{UniqueFd(master), UniqueFd(child)};
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(child, F_SETFD, FD_CLOEXEC);
  struct termios attr;
  if (tcgetattr(child, &attr) == 0) {
    attr.c_cc[VERASE] = 127;
    attr.c_iflag |= IUTF8;
    tcsetattr(child, TCSANOW, &attr);
  }
  return t;
}

UniqueFd OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = syscall(SYS_pidfd_open, pid, 0u);
  if (fd >= 0) {
    fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return UniqueFd(static_cast<int>(fd));
  }
#endif
  (void)pid;
  return UniqueFd();
}

class ChildRun {
 public:
  ChildRun(Console& con, UniqueFd terminal, pid_t pid, const CommandLimits& limits)
      : terminal_(std::move(terminal)),
        pid_(pid),
        emu_(con.screen(), con.CursorRow(), con.CursorCol(), limits.emulation),
        killGrace_(
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limits.killGrace))),
        con_(con) {
    fcntl(terminal_.Get(), F_SETFL, fcntl(terminal_.Get(), F_GETFL) | O_NONBLOCK);
    fcntl(terminal_.Get(), F_SETFD, FD_CLOEXEC);
    pidfd_ = OpenPidFd(pid_);
    if (limits.timeLimit > 0)
      deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(limits.timeLimit));
    cursorWasVisible_ = con_.cursor().visible;
    con_.SetActivity(Activity::kChildProgram);
    SetForegroundChild(pid_);
    con_.SetRawInputMode(true);
  }

  ~ChildRun() {
    con_.SetActivity(Activity::kWaiting);
    con_.SetRawInputMode(false);
    if (!reaped_) {
      // Left early (an exception): the child must not outlive the run.
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    SetForegroundChild(0);
  }

  // The signal that ended the child, 0 when it ended by itself.
  int Run() {
    // What the program printed before the child started is seen at once,
    // however long the child takes to print anything.
    con_.Present();
    lastPresent_ = Clock::now();
    showAgain_ = true;
    while (true) {
      ReapIfEnded(false);
      CheckEmulation();
      EnforceTimeLimit();
      const auto now = Clock::now();
      if (Over(now) || !PollOnce(now)) break;
      RepaintIfDue();
    }
    FinishEmulation();
    WaitWithinTimeLimit();
    ReapIfEnded(true);
    // A stuck emulator's screen is not touched again: the last one shown stays.
    emu_.TryWith([this](ChildScreen& s) {
      s.CopyTo(con_.screen());
      con_.Locate(s.CursorRow(), s.CursorCol());
    });
    // the child's last words are seen, whatever comes next
    con_.Present();
    con_.SetCursorVisible(cursorWasVisible_);
    return signal_;
  }

 private:
  // The end of the run: the terminal closed, or the child ended and its
  // output has gone quiet (or the drain has taken long enough).
  bool Over(Clock::time_point now) const {
    if (eof_) return true;
    return reaped_ && (now - std::max(lastData_, endedAt_) >= kDrainQuiet || now - endedAt_ >= kDrainLimit);
  }

  // One wait on the child's output, the keyboard and the child's end, and
  // what came of it handled; false when the wait itself failed.
  bool PollOnce(Clock::time_point now) {
    const int inputFd = con_.backend().InputFd();
    const int wakeFd = con_.backend().WakeFd();
    pollfd fds[4];
    int n = 0;
    // Output waits in the terminal while the emulator's queue is full.
    const short in = emu_.Full() ? 0 : POLLIN;
    fds[n++] = pollfd{terminal_.Get(), static_cast<short>(in | (pending_.empty() ? 0 : POLLOUT)), 0};
    int inputSlot = -1, pidSlot = -1, wakeSlot = -1;
    if (inputFd >= 0) {
      inputSlot = n;
      fds[n++] = pollfd{inputFd, POLLIN, 0};
    }
    // A resize of the terminal: the live screen is drawn again where the
    // new size puts it.
    if (wakeFd >= 0) {
      wakeSlot = n;
      fds[n++] = pollfd{wakeFd, POLLIN, 0};
    }
    if (pidfd_ && !reaped_) {
      pidSlot = n;
      fds[n++] = pollfd{pidfd_.Get(), POLLIN, 0};
    }
    int rc = poll(fds, static_cast<nfds_t>(n), Timeout(now, inputFd));
    if (rc < 0 && errno != EINTR) return false;

    if (rc > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) ReadOutput();
    if (rc > 0 && (fds[0].revents & POLLOUT)) FlushPending();
    // A lone Esc is held by the input layer until its short timer has run,
    // with nothing more to read: keep looking for a while after input came.
    const bool inputReady = inputSlot >= 0 && rc > 0 && fds[inputSlot].revents;
    const bool woken = wakeSlot >= 0 && rc > 0 && fds[wakeSlot].revents;
    if (inputReady) lastInput_ = Clock::now();
    if (inputSlot < 0 || inputReady || woken || Clock::now() - lastInput_ < kInputLinger) ForwardInput();
    if (pidSlot >= 0 && rc > 0 && fds[pidSlot].revents) ReapIfEnded(false);
    const std::string replies = emu_.TakeReplies();
    if (!replies.empty()) Queue(replies);
    return true;
  }

  // An emulator stuck on the child's output: the child is ended as by the
  // time limit, and the run goes on without its screen.
  void CheckEmulation() {
    if (screenStuck_ || !emu_.Stuck()) return;
    screenStuck_ = true;
    if (!reaped_) deadline_ = Clock::now();
  }

  // The child's output fed to the end, unless the emulator is stuck on it.
  void FinishEmulation() {
    while (!emu_.WaitIdle(50)) {
      CheckEmulation();
      if (screenStuck_) return;
    }
  }

  // The live display: a repaint at most every kRepaintEvery, and the screen
  // shown once more a while after the child went quiet.
  void RepaintIfDue() {
    const auto since = Clock::now() - lastPresent_;
    if (emu_.TakeChanged()) changed_ = true;
    if (changed_ && since >= kRepaintEvery) {
      Show();
    } else if (!changed_ && showAgain_ && since >= kShowAgainAfter) {
      showAgain_ = false;
      con_.Present();
    }
  }

  int Timeout(Clock::time_point now, int inputFd) const {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    int ms = -1;
    auto lower = [&ms](int v) { ms = ms < 0 ? v : std::min(ms, v); };
    if (!emu_.Idle()) lower(static_cast<int>(kRepaintEvery.count()));
    if (changed_ || showAgain_) {
      auto wait = changed_ ? kRepaintEvery : kShowAgainAfter;
      auto left = duration_cast<milliseconds>(wait - (now - lastPresent_)).count();
      lower(static_cast<int>(std::max<long long>(left, 0)));
    }
    // Without a descriptor to wait on, input is looked at regularly; and
    // a lone Esc is only complete when the input layer's short timer ran.
    if (inputFd < 0 || now - lastInput_ < kInputLinger) lower(10);
    if (!pidfd_ && !reaped_) lower(50);
    if (reaped_) lower(20);
    if (deadline_ && !reaped_) {
      auto left = duration_cast<milliseconds>(*deadline_ - now).count() + 1;
      lower(static_cast<int>(std::clamp<long long>(left, 0, 60000)));
    }
    return ms;
  }

  // Past the deadline: SIGTERM to the command's process group, then SIGKILL
  // once the grace time has passed as well.
  void EnforceTimeLimit() {
    if (!deadline_ || reaped_ || Clock::now() < *deadline_) return;
    const int sig = sentTerm_ ? SIGKILL : SIGTERM;
    kill(-pid_, sig);
    kill(pid_, sig);
    if (!screenStuck_) timedOut_ = true;
    if (sig == SIGTERM) {
      sentTerm_ = true;
      deadline_ = Clock::now() + killGrace_;
    } else {
      deadline_.reset();
    }
  }

  // The child closed its terminal but has not ended: it is still held to
  // the limit.
  void WaitWithinTimeLimit() {
    while (deadline_ && !reaped_) {
      using std::chrono::duration_cast;
      using std::chrono::milliseconds;
      const auto left = duration_cast<milliseconds>(*deadline_ - Clock::now()).count() + 1;
      if (pidfd_) {
        pollfd p{pidfd_.Get(), POLLIN, 0};
        poll(&p, 1, static_cast<int>(std::clamp<long long>(left, 0, 60000)));
      } else {
        timespec ts{0, 50 * 1000 * 1000};
        nanosleep(&ts, nullptr);
      }
      ReapIfEnded(false);
      EnforceTimeLimit();
    }
  }

  void ReadOutput() {
    // What is waiting is read in a few reads and fed at once (the emulator
    // then draws only what stays on the screen); a bounded amount per turn,
    // so that a child that never stops printing does not starve the
    // keyboard or the display.
    size_t have = 0;
    for (int i = 0; i < 16 && have < readBuf_.size(); ++i) {
      ssize_t r = read(terminal_.Get(), readBuf_.data() + have, readBuf_.size() - have);
      if (r > 0) {
        have += static_cast<size_t>(r);
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && errno == EAGAIN) break;
      eof_ = true;  // EIO: every holder of the child's side has closed it
      break;
    }
    if (have > 0) {
      emu_.Push(std::string_view(readBuf_.data(), have));
      lastData_ = Clock::now();
    }
  }

  void Queue(std::string_view bytes) {
    if (pending_.size() + bytes.size() > kMaxPendingInput) return;  // the child reads nothing
    pending_.append(bytes);
    FlushPending();
  }

  void FlushPending() {
    while (!pending_.empty() && !eof_) {
      ssize_t w = write(terminal_.Get(), pending_.data(), pending_.size());
      if (w > 0) {
        pending_.erase(0, static_cast<size_t>(w));
      } else if (w < 0 && errno == EINTR) {
        continue;
      } else {
        if (w < 0 && errno != EAGAIN) pending_.clear();
        return;
      }
    }
  }

  void ForwardInput() {
    con_.PumpInput(0);
    for (const InputEvent& e : con_.TakeRawEvents()) {
      lastInput_ = Clock::now();
      if (e.type == InputEvent::Resize) {
        con_.Present();  // the screen as it stands, at the terminal's new size
      } else {
        heldInput_.push_back(e);
      }
    }
    // Keys wait while the emulator is busy with output.
    if (heldInput_.empty()) return;
    const bool given = emu_.TryWith([this](ChildScreen& s) {
      for (const InputEvent& e : heldInput_) {
        if (e.type == InputEvent::Key) {
          s.Key(e.key);
        } else if (e.type == InputEvent::Mouse) {
          s.Mouse(e.mouse);
        }
      }
    });
    if (given) heldInput_.clear();
    const std::string replies = emu_.TakeReplies();
    if (!replies.empty()) Queue(replies);
  }

  void Show() {
    int bells = 0;
    const bool copied = emu_.TryWith([this, &bells](ChildScreen& s) {
      s.CopyTo(con_.screen());
      con_.Locate(s.CursorRow(), s.CursorCol());
      con_.SetCursorVisible(s.CursorVisible());
      bells = s.TakeBells();
    });
    if (!copied) {  // busy: tried again a repaint's time later
      lastPresent_ = Clock::now();
      return;
    }
    changed_ = false;
    for (; bells > 0; --bells) con_.Beep();
    con_.Present();
    lastPresent_ = Clock::now();
    showAgain_ = true;
  }

  void ReapIfEnded(bool block) {
    if (reaped_) return;
    int status;
    pid_t r;
    do {
      r = waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
      if (r == pid_ && WIFSIGNALED(status)) signal_ = WTERMSIG(status);
      if (r == pid_ && WIFEXITED(status)) exitStatus_ = WEXITSTATUS(status);
      // Ended by the time limit: by the signal sent, however it then ended.
      if ((timedOut_ || screenStuck_) && signal_ == 0 && sentTerm_) signal_ = SIGTERM;
      if (timedOut_ && signal_ == 0) signal_ = SIGKILL;
      reaped_ = true;
      endedAt_ = Clock::now();
    }
  }

  int signal_ = 0;
  int exitStatus_ = -1;
  UniqueFd terminal_;
  pid_t pid_;
  UniqueFd pidfd_;
  ChildEmulation emu_;
  std::vector<InputEvent> heldInput_;
  bool changed_ = false;
  bool screenStuck_ = false;
  std::string pending_;
  std::vector<char> readBuf_ = std::vector<char>(256 * 1024);
  bool eof_ = false;
  bool reaped_ = false;
  bool cursorWasVisible_ = false;
  bool showAgain_ = false;
  Clock::time_point lastPresent_{};
  Clock::time_point lastData_ = Clock::now();
  Clock::time_point lastInput_{};
  Clock::time_point endedAt_{};
  std::optional<Clock::time_point> deadline_;
  Clock::duration killGrace_;
  bool sentTerm_ = false;
  bool timedOut_ = false;

 public:
  bool TimedOut() const { return timedOut_; }
  bool ScreenStuck() const { return screenStuck_; }
  int ExitStatus() const { return exitStatus_; }
  Console& con_;
};

}  // namespace

CommandEnd RunCommand(Console& con, const std::string& command, const CommandLimits& limits,
                      const DriveMap& drives) {
  if (command.find_first_not_of(" \t") == std::string::npos) return {};
  ChildStart start;
  start.program = "/bin/sh";
  start.argv = {"sh", "-c", command};
  start.environment = ChildEnvironment(drives);
  std::optional<ChildTerminal> terminal = OpenChildTerminal();
  StartedChild child{-1, errno};
  if (terminal) {
    start.terminal = terminal->child.Get();
    // A signal that ends the program must find the child it has to end:
    // none is taken between the start and the moment the child is known.
    sigset_t ends, old;
    sigemptyset(&ends);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ends, sig);
    sigprocmask(SIG_BLOCK, &ends, &old);
    child = StartChild(start);
    if (child.pid > 0) SetForegroundChild(child.pid);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    terminal->child.Reset();
  }
  if (child.pid < 0) {  // not started: the screen stays as it was
    CommandEnd notStarted;
    notStarted.started = false;
    notStarted.error = ErrnoMessage("cannot start \"" + command + "\"", child.error);
    return notStarted;
  }

  ChildRun run(con, std::move(terminal->master), child.pid, limits);
  CommandEnd end;
  end.signal = run.Run();
  end.timedOut = run.TimedOut();
  end.screenStuck = run.ScreenStuck();
  if (end.screenStuck) end.error = "the screen of \"" + command + "\" could not be followed: it was ended";
  end.exitStatus = run.ExitStatus();
  return end;
}

}  // namespace zob
