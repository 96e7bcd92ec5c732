#include "e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "console/colour_choice.h"
#include "console/cp437.h"

namespace zobtest {
namespace {

using Clock = std::chrono::steady_clock;

int Ms(Clock::time_point since) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// The descriptor is non-blocking, so a write may be partial or refused: a full buffer is waited on
// for up to 50 ms at a time and retried. On other errors the rest of the data is dropped without a
// report.
void WriteAllTo(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = ::write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 50);
        continue;
      }
      return;
    }
    data += n;
    len -= static_cast<size_t>(n);
  }
}

// ANSI colour numbers back to the PC's: red and blue trade places.
int PcColour(int ansi) { return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2); }

}  // namespace

struct Pty::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  int fd = -1;
  bool cursorVisible = true;
  bool eof = false;
  uint64_t written = 0;  // bytes of input sent to the program, replies too
  // The program's idle marks (console/idle_marks.h): the read end, what has
  // come of a line so far, and the last mark.
  int marks = -1;
  bool expectsMarks = false;
  std::string markLine;
  enum class Mark { kNone, kIdle, kChild } mark = Mark::kNone;
  uint64_t idleRead = 0;  // the input the program had read at its last idle mark

  void Write(const char* s, size_t len) {
    if (fd < 0) return;
    WriteAllTo(fd, s, len);
    written += len;
  }
  static void Reply(const char* s, size_t len, void* user) { static_cast<Impl*>(user)->Write(s, len); }

  void ReadMarks() {
    char buf[512];
    ssize_t n;
    while (marks >= 0 && (n = ::read(marks, buf, sizeof buf)) > 0) {
      for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] != '\n') {
          markLine += buf[i];
          continue;
        }
        if (markLine == "child") {
          mark = Mark::kChild;
        } else if (markLine.starts_with("idle ")) {
          mark = Mark::kIdle;
          idleRead = std::strtoull(markLine.c_str() + 5, nullptr, 10);
        }
        markLine.clear();
      }
    }
  }
  // The program waits for input, has read all that was sent and shown what
  // came of it.
  bool Idle() const { return mark == Mark::kIdle && idleRead == written; }
  static int SetTermProp(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = val->boolean != 0;
    return 1;
  }
};

Pty::Pty(const Options& options) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(options.rows);
  ws.ws_col = static_cast<unsigned short>(options.cols);
  int marks[2] = {-1, -1};
  if (::pipe2(marks, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  pid_t pid = ::forkpty(&fd_, nullptr, nullptr, &ws);
  if (pid < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
  if (pid == 0) {
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    // The write end of the idle marks, open across exec.
    ::setenv("ZOB_TEST_IDLE_FD", std::to_string(::dup(marks[1])).c_str(), 1);
    ::setenv("TERM", "xterm-256color", 1);
    // The emulated terminal reads UTF-8, whatever locale the tests run in.
    ::setenv("LANG", "C.UTF-8", 1);
    for (const char* v :
         {"ZOB_QUIET", "ZOB_NO_MOUSE", "NO_COLOR", "COLORTERM", "COLUMNS", "LINES", "LC_ALL", "LC_CTYPE"})
      ::unsetenv(v);
    if (options.quiet) ::setenv("ZOB_QUIET", "1", 1);
    if (!options.mouse) ::setenv("ZOB_NO_MOUSE", "1", 1);
    for (const auto& kv : options.env) {
      const size_t eq = kv.find('=');
      if (eq == std::string::npos)
        ::unsetenv(kv.c_str());
      else
        ::setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(options.binary.c_str()));
    for (const auto& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(options.binary.c_str(), argv.data());
    ::_exit(127);
  }
  pid_ = pid;
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  ::close(marks[1]);
  ::fcntl(marks[0], F_SETFL, ::fcntl(marks[0], F_GETFL) | O_NONBLOCK);

  impl_ = new Impl;
  impl_->fd = fd_;
  impl_->marks = marks[0];
  impl_->expectsMarks = options.binary == ZOB_BINARY;
  impl_->vt = vterm_new(options.rows, options.cols);
  vterm_set_utf8(impl_->vt, 1);
  vterm_output_set_callback(impl_->vt, &Impl::Reply, impl_);
  impl_->screen = vterm_obtain_screen(impl_->vt);
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = &Impl::SetTermProp;
    return c;
  }();
  vterm_screen_set_callbacks(impl_->screen, &callbacks, impl_);
  vterm_screen_enable_altscreen(impl_->screen, 1);
  vterm_screen_reset(impl_->screen, 1);
}

Pty::~Pty() {
  if (!exited_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (fd_ >= 0) ::close(fd_);
  if (impl_ != nullptr) {
    if (impl_->marks >= 0) ::close(impl_->marks);
    vterm_free(impl_->vt);
    delete impl_;
  }
}

void Pty::Send(std::string_view bytes) { impl_->Write(bytes.data(), bytes.size()); }

namespace {
// SGR order puts the column before the row: a left press at row 3, column 10 is ESC [<0;10;3M, and
// its release ends in 'm'.
std::string MouseReport(int row, int col, int button, char kind) {
  return "\x1b[<" + std::to_string(button) + ";" + std::to_string(col) + ";" + std::to_string(row) + kind;
}
}  // namespace

void Pty::Press(int row, int col, int button) { Send(MouseReport(row, col, button, 'M')); }
void Pty::Release(int row, int col, int button) { Send(MouseReport(row, col, button, 'm')); }
void Pty::Click(int row, int col, int button) {
  Press(row, col, button);
  Release(row, col, button);
}

void Pty::Resize(int rows, int cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // The emulator changes size first, so the repaint that the window change triggers is drawn on a
  // screen of the new size.
  vterm_set_size(impl_->vt, rows, cols);
  ::ioctl(fd_, TIOCSWINSZ, &ws);
}

void Pty::Pump(int ms) {
  const auto start = Clock::now();
  char buf[8192];
  impl_->ReadMarks();
  for (;;) {
    const int left = ms - Ms(start);
    if (impl_->eof) {
      if (left > 0) ::usleep(static_cast<useconds_t>(std::min(left, 20)) * 1000);
      if (Ms(start) >= ms) return;
      continue;
    }
    pollfd p{fd_, POLLIN, 0};
    const int rc = ::poll(&p, 1, std::max(left, 0));
    if (rc > 0) {
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n > 0) {
        output_.append(buf, static_cast<size_t>(n));
        vterm_input_write(impl_->vt, buf, static_cast<size_t>(n));
        continue;  // read on while there is more
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      impl_->eof = true;  // EIO: the program's side is closed
      continue;
    }
    if (left <= 0) return;
  }
}

bool Pty::WaitForText(std::string_view text, int timeoutMs) {
  const auto start = Clock::now();
  for (;;) {
    // Looked at before the clock, so text brought in by the last Pump still counts. Rows are
    // joined by newlines, so text wrapped over two rows is not found.
    if (ScreenText().find(text) != std::string::npos) return true;
    if (Ms(start) >= timeoutMs) return false;
    Pump(20);
  }
}

bool Pty::WaitForTextAt(int row, int col, std::string_view text, int timeoutMs) {
  const auto start = Clock::now();
  for (;;) {
    if (RowText(row).substr(static_cast<size_t>(col - 1), text.size()) == text) return true;
    if (Ms(start) >= timeoutMs) return false;
    Pump(20);
  }
}

// zob says when it waits for input with nothing left to show (its idle
// marks): then the screen is complete. While a child program has the screen,
// and for other programs, only a quiet spell can tell.
void Pty::Settle(int quietMs, int timeoutMs) {
  // A zob that never marks (one that is not on a terminal) is given a while
  // before its quiet counts.
  constexpr int kUnmarkedQuietMs = 1000;
  const auto start = Clock::now();
  auto quietSince = start;
  for (;;) {
    const size_t before = output_.size();
    Pump(10);
    impl_->ReadMarks();
    if (output_.size() != before) quietSince = Clock::now();
    if (impl_->eof || Ms(start) >= timeoutMs) return;
    if (impl_->Idle()) {
      Pump(0);  // what it wrote before the mark
      return;
    }
    const bool byQuiet = !impl_->expectsMarks || impl_->mark == Impl::Mark::kChild;
    const bool unmarked = impl_->expectsMarks && impl_->mark == Impl::Mark::kNone;
    if ((byQuiet && Ms(quietSince) >= quietMs) ||
        (unmarked && Ms(quietSince) >= std::max(quietMs, kUnmarkedQuietMs)))
      return;
  }
}

zob::Cell ScreenCell(const VTermScreen* screen, int row, int col) {
  VTermScreenCell cell{};
  VTermPos pos{row - 1, col - 1};
  vterm_screen_get_cell(screen, pos, &cell);
  zob::Cell out;
  out.ch = cell.chars[0] == 0 ? static_cast<uint8_t>(' ') : zob::UnicodeToCp437(cell.chars[0]);
  // The PC colour of an ANSI colour, of the 256-colour palette's entry or
  // of the red, green and blue the renderer sends for it.
  auto colour = [](const VTermColor& c, int dflt) {
    if (VTERM_COLOR_IS_RGB(&c)) {
      for (int pc = 0; pc < 16; ++pc) {
        const zob::Rgb& p = zob::kPcPalette[static_cast<size_t>(pc)];
        if (p.r == c.rgb.red && p.g == c.rgb.green && p.b == c.rgb.blue) return pc;
      }
      return dflt;
    }
    if (!VTERM_COLOR_IS_INDEXED(&c)) return dflt;
    if (c.indexed.idx < 8) return PcColour(c.indexed.idx);
    if (c.indexed.idx < 16) return PcColour(c.indexed.idx - 8) + 8;
    for (int pc = 0; pc < 16; ++pc)
      if (zob::kPc256[static_cast<size_t>(pc)] == c.indexed.idx) return pc;
    return dflt;
  };
  int fg = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? 7 : colour(cell.fg, 7);
  int bg = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? 0 : colour(cell.bg, 0) & 7;
  if (cell.attrs.bold && fg < 8) fg += 8;
  if (cell.attrs.reverse) {
    const int t = fg & 7;
    fg = (fg & 8) | bg;
    bg = t;
  }
  out.attr = static_cast<uint8_t>(fg | (bg << 4) | (cell.attrs.blink ? 0x80 : 0));
  return out;
}

zob::Cell Pty::CellAt(int row, int col) const { return ScreenCell(impl_->screen, row, col); }

std::string Pty::RowText(int row) const {
  int rows = 0, cols = 0;
  vterm_get_size(impl_->vt, &rows, &cols);
  std::string s;
  // One byte for each column of the current width, so column n is at index n - 1.
  for (int col = 1; col <= cols; ++col) s += static_cast<char>(CellAt(row, col).ch);
  return s;
}

std::string Pty::ScreenText() const {
  int rows = 0, cols = 0;
  vterm_get_size(impl_->vt, &rows, &cols);
  std::string s;
  for (int row = 1; row <= rows; ++row) {
    if (row > 1) s += '\n';
    s += RowText(row);
  }
  return s;
}

int Pty::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return pos.row + 1;
}

int Pty::CursorCol() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return pos.col + 1;
}

bool Pty::CursorVisible() const { return impl_->cursorVisible; }

int Pty::WaitExit(int timeoutMs) {
  if (exited_) return status_;
  const auto start = Clock::now();
  for (;;) {
    // Reading comes before the exit check because a program blocked on a full terminal buffer
    // could never end.
    Pump(20);
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      // SIGTERM, 15, gives 143, the same value as a plain exit with code 143. A stopped program
      // does not get here, as waitpid is not asked to report stops.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
      // What it wrote last is still on its way.
      const auto drain = Clock::now();
      while (!impl_->eof && Ms(drain) < 500) Pump(20);
      return status_;
    }
    if (Ms(start) >= timeoutMs) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      exited_ = true;
      status_ = -1;
      return -1;
    }
  }
}

bool Pty::Running() {
  if (exited_) return false;
  int st = 0;
  // This may reap the program, so the status is stored for WaitExit, which then returns it at once
  // without reading more output.
  if (::waitpid(pid_, &st, WNOHANG) == pid_) {
    exited_ = true;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
    return false;
  }
  return true;
}

std::string MakeTempDir(const std::string& prefix) {
  std::string templ = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp overwrites the X's in place, so templ then holds the real name.
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return templ;
}

void WriteFile(const std::string& path, std::string_view content, int mode) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(content.data(), static_cast<std::streamsize>(content.size()));
  f.close();
  ::chmod(path.c_str(), static_cast<mode_t>(mode));
  // The file system stamps a write from a coarse clock that may lag the
  // time tar took for its snapshot a little: the exact time of now makes a
  // file written after a back-up newer than the back-up's snapshot, which
  // is what a modified back-up looks for.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const timespec times[2] = {now, now};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  // A file that can't be opened gives an empty string, the same as an empty file.
  ss << f.rdbuf();
  return ss.str();
}

std::string Today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%m-%d-%Y", &tm);
  return buf;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    // A last line without a newline still counts, while a final newline adds no empty line:
    // "a\r\n\nb" gives "a", "" and "b".
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    start = nl + 1;
  }
  return out;
}

}  // namespace zobtest
