// The real terminal: raw mode, the alternate screen, mouse reporting, the
// renderer and the key decoder, and the signal handlers that give the
// terminal back on every way out.
#include "console/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/exit_code.h"
#include "base/unique_fd.h"
#include "base/word_wrap.h"
#include "console/idle_marks.h"
#include "console/term_caps.h"
#include "console/term_decoder.h"
#include "console/term_renderer.h"
#include "console/terminal_plan.h"
#include "console/viewport.h"

namespace zob {
namespace {
class TerminalBackend;
constexpr size_t kMaxControl = 512;
}  // namespace

// Everything the signal handlers touch: fixed buffers and plain flags.
struct SignalSafe {
  int in = STDIN_FILENO, out = STDOUT_FILENO;
  termios saved{};
  char take[kMaxControl]{};
  size_t takeLen = 0;
  char give[kMaxControl]{};
  size_t giveLen = 0;
  volatile sig_atomic_t active = 0;     // the terminal is ours
  volatile sig_atomic_t suspended = 0;  // given back for a while (Ctrl-Z, Suspend)
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t continued = 0;
  std::atomic<int> child{0};
  Pipe wake;                           // written when a signal wants the input layer to look again
  TerminalBackend* backend = nullptr;  // the open terminal, if any
};

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr auto kFrameInterval = milliseconds(16);  // about 60 repaints a second
constexpr auto kEscDelay = milliseconds(25);

// The one place the signal handlers can reach (a handler can reach only
// static storage): the state of main's TerminalSignals, for as long as it
// lives. Null before and after.
std::atomic<SignalSafe*> g_signals{nullptr};

SignalSafe* Signals() { return g_signals.load(std::memory_order_acquire); }

void WriteAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = ::write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
        continue;
      }
      return;
    }
    data += n;
    len -= static_cast<size_t>(n);
  }
}

void Wake() {
  const SignalSafe* g = Signals();
  if (g != nullptr && g->wake.write) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g->wake.write.Get(), &c, 1);
  }
}

void SleepMs(long ms) {
  if (ms <= 0) return;
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

termios RawModes(const termios& base) {
  termios t = base;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// Takes the terminal (again): raw modes and the start-up strings.
void Take(SignalSafe& g) {
  if (g.active) return;
  termios now{};
  if (::tcgetattr(g.in, &now) == 0) g.saved = now;
  termios raw = RawModes(g.saved);
  ::tcsetattr(g.in, TCSANOW, &raw);
  WriteAll(g.out, g.take, g.takeLen);
  g.active = 1;
  g.suspended = 0;
}

// Gives the terminal back in the order terminals expect: modes, scroll
// region, attributes, keypad, cursor, mouse, alternate screen. Mouse reports
// already on their way are read and thrown away, not left for the shell.
// Async-signal-safe.
void GiveBack(SignalSafe& g) {
  if (!g.active) return;
  g.active = 0;
  termios quiet = g.saved;  // the saved modes, but no echo of late reports yet
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ::tcsetattr(g.in, TCSANOW, &quiet);
  WriteAll(g.out, g.give, g.giveLen);
  ::tcdrain(g.out);
  SleepMs(30);
  ::tcflush(g.in, TCIFLUSH);
  ::tcsetattr(g.in, TCSANOW, &g.saved);
}

void KillChild(const SignalSafe& g) {
  const int pid = g.child.load();
  if (pid > 0) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
  }
}

extern "C" void OnEndSignal(int sig) {
  if (SignalSafe* g = Signals()) {
    GiveBack(*g);
    KillChild(*g);
  }
  ::_exit(StatusOf(EndedBySignal(sig)));
}

extern "C" void OnStop(int) {
  const int saved = errno;
  SignalSafe* g = Signals();
  const bool ours = g != nullptr && g->active != 0;
  if (g != nullptr) GiveBack(*g);
  ::kill(::getpid(), SIGSTOP);
  // Continued: take the terminal again and repaint everything.
  if (ours) Take(*g);
  if (g != nullptr) g->continued = 1;
  Wake();
  errno = saved;
}

extern "C" void OnContinue(int) {
  const int saved = errno;
  if (SignalSafe* g = Signals()) g->continued = 1;
  Wake();
  errno = saved;
}

extern "C" void OnResize(int) {
  const int saved = errno;
  if (SignalSafe* g = Signals()) g->resized = 1;
  Wake();
  errno = saved;
}

void InstallHandlers() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnEndSignal;
  sigaddset(&sa.sa_mask, SIGINT);
  sigaddset(&sa.sa_mask, SIGTERM);
  sigaddset(&sa.sa_mask, SIGHUP);
  sigaddset(&sa.sa_mask, SIGTSTP);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = OnStop;
  ::sigaction(SIGTSTP, &sa, nullptr);
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnContinue;
  ::sigaction(SIGCONT, &sa, nullptr);
  sa.sa_handler = OnResize;
  ::sigaction(SIGWINCH, &sa, nullptr);
}

bool EnvIs(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v != nullptr && std::strcmp(v, value) == 0;
}

std::string EnvText(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

void Store(char* buf, size_t& len, const std::string& s) {
  len = std::min(s.size(), kMaxControl);
  std::memcpy(buf, s.data(), len);
}

// Takes up the user's locale; true when its character set is UTF-8, which
// is what the terminal is then taken to read. The program itself works in
// UTF-8 either way.
bool UseUtf8Locale() {
  std::setlocale(LC_ALL, "");
  const char* cs = nl_langinfo(CODESET);
  if (cs != nullptr && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0)) return true;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "en_US.UTF-8");
  return false;
}

// What the environment, the locale, terminfo and the console say.
TerminalFacts FindTerminalFacts(int out) {
  TerminalFacts facts;
  facts.utf8 = UseUtf8Locale();
  facts.term = EnvText("TERM");
  facts.caps = LoadTermCaps(facts.term.empty() ? "dumb" : facts.term.c_str());
  facts.colorTerm = EnvText("COLORTERM");
  facts.noColor = !EnvText("NO_COLOR").empty();
  facts.noMouse = EnvIs("ZOB_NO_MOUSE", "1");
  facts.quiet = EnvIs("ZOB_QUIET", "1");
  // The speaker of a Linux virtual console.
  facts.speaker = ::ioctl(out, KIOCSOUND, 0) == 0;
  return facts;
}

class TerminalBackend : public Backend {
 public:
  explicit TerminalBackend(SignalSafe& signals) : g_(signals) {
    const TerminalPlan plan = PlanTerminal(FindTerminalFacts(g_.out));
    colours_ = plan.colours;
    mouse_ = plan.mouse;
    shape_ = plan.cursorShape;
    quiet_ = plan.quiet;
    speaker_ = plan.speaker;
    glyphs_ = plan.glyphs;
    Store(g_.take, g_.takeLen, plan.take);
    Store(g_.give, g_.giveLen, plan.give);

    if (!g_.wake.read) {
      if (std::optional<Pipe> wake = MakePipe(O_CLOEXEC | O_NONBLOCK)) g_.wake = std::move(*wake);
    }
    if (::tcgetattr(g_.in, &g_.saved) != 0) throw TerminalError("the terminal cannot be set up");
    InstallHandlers();
    Take(g_);
    ReadSize();
    renderer_.SetCaps(Caps());
    g_.backend = this;
  }

  ~TerminalBackend() override {
    if (g_.backend == this) g_.backend = nullptr;
  }

  void Poll(int timeoutMs, std::vector<InputEvent>& out) override {
    const auto deadline = Clock::now() + milliseconds(std::max(timeoutMs, 0));
    const size_t before = out.size();
    // What woke a caller that waits on WakeFd is taken now (a signal after
    // this writes to it again).
    DrainWake();
    for (;;) {
      TakeFlags(out);
      auto now = Clock::now();
      if (pending_ && now - lastFrame_ >= kFrameInterval) Flush();
      ReadWaiting();
      Decode(out, Clock::now());
      if (out.size() > before) return;
      now = Clock::now();
      // Wake for the end of the wait, the Esc timer, a frame held back.
      auto until = Clock::time_point::max();
      if (now < deadline) until = deadline;
      if (!inbuf_.empty() && timeoutMs > 0) until = std::min(until, incompleteSince_ + kEscDelay);
      if (pending_ && now < deadline) until = std::min(until, lastFrame_ + kFrameInterval);
      if (until == Clock::time_point::max()) return;
      const int ms =
          static_cast<int>(std::max<long long>(0, std::chrono::ceil<milliseconds>(until - now).count()));
      if (ms > 0 && inbuf_.empty() && !pending_ && activity_ == Activity::kWaiting) marks_.Idle(inputBytes_);
      pollfd fds[2] = {{g_.in, POLLIN, 0}, {g_.wake.read.Get(), POLLIN, 0}};
      ::poll(fds, g_.wake.read ? 2 : 1, ms);
      DrainWake();
    }
  }

  void Present(const Screen& screen, const CursorState& cursor) override {
    screen_ = screen;
    cursor_ = cursor;
    haveScreen_ = true;
    pending_ = true;
    if (Clock::now() - lastFrame_ >= kFrameInterval) Flush();
  }

  void Bell() override {
    if (g_.active) WriteAll(g_.out, "\a", 1);
  }

  void Tone(double hz, double ms) override {
    if (quiet_) return;
    FlushIfDue();
    if (speaker_ && hz >= 20 && hz <= 20000) {
      ::ioctl(g_.out, KIOCSOUND, static_cast<int>(1193180.0 / hz));
      Sleep(ms);
      ::ioctl(g_.out, KIOCSOUND, 0);
    } else {
      Sleep(ms);
    }
  }

  void Pause(double ms) override {
    if (quiet_) return;
    Sleep(ms);
  }

  bool MouseAvailable() override { return mouse_; }
  bool HasSpeaker() override { return speaker_; }
  int Colours() override { return colours_; }
  int InputFd() override { return g_.in; }
  int WakeFd() override { return g_.wake.read.Get(); }

  void Suspend() override {
    if (!g_.active) return;
    FlushNow();
    GiveBack(g_);
    g_.suspended = 1;
  }

  void SetActivity(Activity activity) override {
    activity_ = activity;
    if (activity == Activity::kChildProgram) marks_.Child();
  }

  void Resume() override {
    if (!g_.suspended) return;
    Take(g_);
    Repaint();
  }

  // The last frame, sent at once: the program is about to end.
  void FlushNow() {
    if (pending_) Flush();
  }

  const Screen* LastScreen() const { return haveScreen_ ? &screen_ : nullptr; }
  int ColourCount() const { return colours_; }
  bool Utf8() const { return glyphs_.utf8; }

 private:
  RenderCaps Caps() const {
    RenderCaps c;
    c.colours = colours_;
    c.cursorShape = shape_;
    c.terminalCols = cols_;
    c.view = FitScreen(rows_, cols_).value_or(Viewport{});
    c.glyphs = glyphs_;
    return c;
  }

  bool TooSmall() const { return !FitScreen(rows_, cols_).has_value(); }

  void ReadSize() {
    winsize ws{};
    if (::ioctl(g_.out, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      rows_ = ws.ws_row;
      cols_ = ws.ws_col;
    } else {
      rows_ = kRows;
      cols_ = kCols;
    }
  }

  void Repaint() {
    renderer_.SetCaps(Caps());
    noticeShown_ = false;
    pending_ = haveScreen_;
    lastFrame_ = Clock::time_point{};
  }

  void TakeFlags(std::vector<InputEvent>& out) {
    const bool resized = g_.resized != 0, continued = g_.continued != 0;
    if (!resized && !continued) return;
    g_.resized = 0;
    g_.continued = 0;
    ReadSize();
    Repaint();
    InputEvent e;
    e.type = InputEvent::Resize;
    out.push_back(e);
  }

  void DrainWake() {
    if (!g_.wake.read) return;
    char buf[64];
    while (::read(g_.wake.read.Get(), buf, sizeof buf) > 0) {
    }
  }

  void ReadWaiting() {
    char buf[4096];
    for (int i = 0; i < 16; ++i) {
      pollfd p{g_.in, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) return;
      if (!(p.revents & POLLIN)) {
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) HungUp();
        return;
      }
      ssize_t n = ::read(g_.in, buf, sizeof buf);
      if (n > 0) {
        if (inbuf_.empty()) incompleteSince_ = Clock::now();
        inbuf_.append(buf, static_cast<size_t>(n));
        inputBytes_ += static_cast<uint64_t>(n);
        if (static_cast<size_t>(n) < sizeof buf) return;
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
      HungUp();
      return;
    }
  }

  // Esc at the too-small notice: the program ends as a cancel does, with
  // nothing written, and a tape program that runs ends with it.
  [[noreturn]] void LeaveFromNotice() {
    GiveBack(g_);
    KillChild(g_);
    ::_exit(StatusOf(ExitCode::kNothingRun));
  }

  [[noreturn]] static void HungUp() {
    // The terminal is gone: end as a hang-up would.
    OnEndSignal(SIGHUP);
    ::_exit(StatusOf(EndedBySignal(SIGHUP)));
  }

  void Decode(std::vector<InputEvent>& out, Clock::time_point now) {
    while (!inbuf_.empty()) {
      const bool final = now - incompleteSince_ >= kEscDelay;
      DecodeResult r = DecodeInput(inbuf_, final);
      if (r.status == DecodeResult::NeedMore) return;
      inbuf_.erase(0, std::max<size_t>(r.used, 1));
      incompleteSince_ = now;
      if (r.status == DecodeResult::Skip) continue;
      Deliver(r.event, out);
    }
  }

  void Deliver(InputEvent& e, std::vector<InputEvent>& out) {
    if (e.type == InputEvent::Key && e.key.pc == Key::Char('\x1a') && !e.key.alt) {  // Ctrl-Z
      ::kill(0, SIGTSTP);
      return;
    }
    if (e.type == InputEvent::Key && e.key.pc == Key::Char('\x03') && !e.key.alt &&
        g_.child.load() == 0) {  // Ctrl-C
      ::kill(::getpid(), SIGINT);
      return;
    }
    if (TooSmall()) {
      // Nothing to act on while the screen is not shown, but Esc leaves.
      if (e.type == InputEvent::Key && e.key.pc == keys::Esc && !e.key.alt) LeaveFromNotice();
      return;
    }
    if (e.type == InputEvent::Mouse) {
      if (!mouse_ || !ToScreenCell(e.mouse)) return;
    }
    out.push_back(e);
  }

  // A mouse report in terminal cells, moved to the screen's cells. A press
  // or a wheel turn in the margin (or on a row not shown) is dropped; a
  // release or a motion there counts at the nearest screen cell, so that a
  // button let go outside is still let go.
  bool ToScreenCell(MouseInput& m) const {
    const Viewport view = FitScreen(rows_, cols_).value_or(Viewport{});
    if (auto cell = ScreenCellAt(view, m.y + 1, m.x + 1)) {
      m.x = cell->col - 1;
      m.y = cell->row - 1;
      return true;
    }
    if (m.kind == MouseInput::Press || m.kind == MouseInput::WheelUp || m.kind == MouseInput::WheelDown)
      return false;
    m.x = std::clamp(m.x - view.left, 0, kCols - 1);
    m.y = std::clamp(m.y - view.top + view.firstRow - 1, view.firstRow - 1, kRows - 1);
    return true;
  }

  void Flush() {
    pending_ = false;
    lastFrame_ = Clock::now();
    if (!g_.active) return;
    std::string out;
    if (TooSmall()) {
      if (noticeShown_) return;
      out = "\x1b[m\x1b[H\x1b[2J\x1b[?25l" + Notice();
      noticeShown_ = true;
      renderer_.Invalidate();
    } else {
      noticeShown_ = false;
      renderer_.Render(screen_, cursor_, out);
    }
    WriteAll(g_.out, out.data(), out.size());
  }

  void FlushIfDue() {
    if (pending_ && Clock::now() - lastFrame_ >= kFrameInterval) Flush();
  }

  std::string Notice() const {
    const std::string text = "Spoolwise needs a window of at least 80 columns and 24 rows; this one has " +
                             std::to_string(cols_) + " columns and " + std::to_string(rows_) +
                             " rows. Please make the window larger.";
    // Word-wrapped to the width there is, one column kept free. Every word
    // is wrapped with the blank after it, which is then left out.
    std::string out;
    for (std::string line : WrapMessage(text + " ", std::max(cols_, 11)).lines) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out += (out.empty() ? "" : "\r\n") + line;
    }
    return out + "\r\n\r\nPress Esc to leave Spoolwise.";
  }

  // A paced wait: a frame held back by the repaint cap goes out on the way.
  void Sleep(double ms) {
    const auto end = Clock::now() + std::chrono::microseconds(static_cast<long long>(ms * 1000.0));
    for (;;) {
      auto now = Clock::now();
      if (pending_ && now - lastFrame_ >= kFrameInterval) Flush();
      if (now >= end) return;
      auto until = end;
      if (pending_) until = std::min(until, lastFrame_ + kFrameInterval);
      const auto us = std::chrono::duration_cast<std::chrono::microseconds>(until - now).count();
      timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>((us % 1000000) * 1000)};
      ::nanosleep(&ts, nullptr);
    }
  }

  TermRenderer renderer_;
  Screen screen_;
  CursorState cursor_;
  bool haveScreen_ = false, pending_ = false, noticeShown_ = false;
  Clock::time_point lastFrame_{};
  std::string inbuf_;
  Clock::time_point incompleteSince_{};
  int rows_ = kRows, cols_ = kCols;
  int colours_ = 16;
  bool quiet_ = false, mouse_ = false, shape_ = false, speaker_ = false;
  GlyphSet glyphs_;
  IdleMarks marks_ = IdleMarks::FromEnvironment();
  Activity activity_ = Activity::kWaiting;
  uint64_t inputBytes_ = 0;  // read from the terminal so far
  SignalSafe& g_;
};

// The screen's rows 1 to the last one with text, for the normal screen.
std::string KeptRows(const Screen& screen, int colours, bool utf8) {
  int last = 0;
  for (int row = 1; row <= kRows; ++row)
    for (int col = 1; col <= kCols; ++col) {
      const uint8_t ch = screen.at(row, col).ch;
      if (ch != ' ' && ch != 0 && ch != 255) last = row;
    }
  if (last == 0) return {};
  return TermRenderer::PlainRows(screen, 1, last, colours, utf8) + "\x1b[m";
}

}  // namespace

std::shared_ptr<Backend> OpenTerminal() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
    throw TerminalError("standard input and output must be a terminal");
  SignalSafe* signals = Signals();
  if (signals == nullptr) throw TerminalError("the terminal has no signal handlers to restore it");
  return std::make_shared<TerminalBackend>(*signals);
}

void RestoreTerminal(FinalScreen screen) {
  // An end signal arriving half-way would find the terminal marked as given
  // back and leave it unfinished: hold the signals until it is done.
  sigset_t ends, before;
  sigemptyset(&ends);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ends, sig);
  ::sigprocmask(SIG_BLOCK, &ends, &before);
  struct Unblock {
    sigset_t* set;
    ~Unblock() { ::sigprocmask(SIG_SETMASK, set, nullptr); }
  } unblock{&before};
  SignalSafe* g = Signals();
  if (g == nullptr) return;
  std::string kept;
  if (g->backend != nullptr && g->active) {
    g->backend->FlushNow();
    if (screen == FinalScreen::Kept && g->backend->LastScreen() != nullptr)
      kept = KeptRows(*g->backend->LastScreen(), g->backend->ColourCount(), g->backend->Utf8());
  }
  const bool wasActive = g->active != 0;
  GiveBack(*g);
  if (wasActive && !kept.empty()) WriteAll(g->out, kept.data(), kept.size());
}

void CatchEndSignals() { InstallHandlers(); }

void SetForegroundChild(int pid) {
  if (SignalSafe* g = Signals()) g->child.store(pid);
}

TerminalSignals::TerminalSignals() : state_(std::make_unique<SignalSafe>()) {
  g_signals.store(state_.get(), std::memory_order_release);
}

TerminalSignals::~TerminalSignals() { g_signals.store(nullptr, std::memory_order_release); }

}  // namespace zob
