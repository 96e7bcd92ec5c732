/*
 * Gathers positioned text and ANSI sequences in one buffer that reaches the terminal only at
 * Flush, and watches for a request to cancel. Row, Figure, NoTape and Ended all end in At, which
 * clips and cleans the text. While a CancelKeys lives, signals merely set a process-wide flag and
 * keys arrive as raw bytes; Cancelled looks at both, and HoldsCancel tells a lone Esc from a key's
 * sequence. The destructor puts the terminal mode and the signal handlers back.
 */
#include "tape/cmd/screen.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "contract/tape_screen.h"
#include "tape/format/tar_names.h"

namespace zobtape {
namespace {
constexpr int kCols = 80;
std::atomic<bool> gSignalled{false};
extern "C" void OnSignal(int) { gSignalled = true; }
}  // namespace

void Screen::At(int row, int col, std::string_view text) {
  if (row < 1 || col < 1 || col > kCols) return;
  MoveTo(row, col);
  // At column 71, for example, 10 characters still fit.
  size_t room = static_cast<size_t>(kCols - col + 1);
  out_ += Printable(text.substr(0, room), '?');
}

void Screen::Row(int row, std::string_view text) {
  At(row, 1, text);
  // After a full 80 columns the cursor still rests on the last one, where erasing to the end of
  // the row would wipe the last character.
  if (text.size() < static_cast<size_t>(kCols)) out_ += "\x1b[K";
}

void Screen::Figure(int row, std::string_view label, std::string_view value) {
  constexpr size_t kValueAt = tapescreen::kByteCountColumn - 1;  // 0-based
  std::string line = "  ";
  line += label;
  // A long label is cut so that at least one blank stays before the value.
  if (line.size() > kValueAt - 1) line.resize(kValueAt - 1);
  line.resize(kValueAt, ' ');
  line += value;
  Row(row, line);
}

void Screen::NoTape(std::string_view why) {
  Row(tapescreen::kNoTapeRow, std::string(tapescreen::kNoTape) + ": " + std::string(why));
}

void Screen::Ended(std::string_view what, std::string_view reason, bool nothingToDo,
                   std::string_view forZob) {
  // The reason from column 3, or from column 4 to leave column 3 blank.
  std::string status(tapescreen::kNothingToDoColumn - (nothingToDo ? 0 : 1), ' ');
  Row(tapescreen::kStatusRow, status + std::string(reason));
  std::string end = "  " + std::string(what) + " ";
  // Pads up to the end column, but never cuts a longer text.
  end.resize(std::max<size_t>(end.size(), tapescreen::kEndColumn - 1), ' ');
  end += std::string(tapescreen::kTerminated) + ".";
  if (!forZob.empty()) {
    end.resize(tapescreen::kReasonColumn - 1, ' ');
    end += forZob;
  }
  Row(tapescreen::kEndRow, end);
}

void Screen::Clear() { out_ += "\x1b[0m\x1b[H\x1b[2J"; }

void Screen::MoveTo(int row, int col) {
  out_ += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

void Screen::Flush() {
  size_t done = 0;
  while (done < out_.size()) {
    ssize_t n = ::write(STDOUT_FILENO, out_.data() + done, out_.size() - done);
    // A write may be interrupted or take only part of the bytes, so the loop goes on from done; on
    // another failure the rest is dropped.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  out_.clear();
}

struct CancelKeys::Saved {
  termios tio{};
  struct sigaction intr {
  }, term{}, hup{};
};

CancelKeys::CancelKeys() : saved_(new Saved) {
  // A signal caught during an earlier object's life must not cancel this run.
  gSignalled = false;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &saved_->intr);
  sigaction(SIGTERM, &sa, &saved_->term);
  sigaction(SIGHUP, &sa, &saved_->hup);
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_->tio) == 0) {
    termios raw = saved_->tio;
    // Without ISIG, Ctrl-C arrives as byte 3 instead of raising SIGINT.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    // With both at 0 a read returns at once when nothing was typed, which ends the read loop in
    // Cancelled.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) raw_ = true;
    fd_ = STDIN_FILENO;
  }
  // The cursor would only flicker over the figures.
  if (isatty(STDOUT_FILENO)) (void)!::write(STDOUT_FILENO, "\x1b[?25l", 6);
}

CancelKeys::~CancelKeys() {
  if (raw_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_->tio);
  if (isatty(STDOUT_FILENO)) (void)!::write(STDOUT_FILENO, "\x1b[?25h", 6);
  sigaction(SIGINT, &saved_->intr, nullptr);
  sigaction(SIGTERM, &saved_->term, nullptr);
  sigaction(SIGHUP, &saved_->hup, nullptr);
  delete saved_;
}

bool HoldsCancel(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == 3) return true;
    if (c == 27) {
      if (i + 1 == bytes.size()) return true;
      char next = bytes[i + 1];
      if (next == 27) return true;  // Esc pressed twice
      if (next == '[' || next == 'O') {
        // Skip a control sequence: parameters up to its final byte.
        size_t j = i + 2;
        while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) >= 0x20 &&
               static_cast<unsigned char>(bytes[j]) < 0x40)
          ++j;
        // For Esc [ A, j stops at the A, so the loop resumes after it.
        i = j;
        continue;
      }
      ++i;  // Alt + key
    }
  }
  return false;
}

bool CancelKeys::Signalled() const { return gSignalled; }

bool CancelKeys::Cancelled() {
  // Once set, cancelled_ stays set, so later calls answer true without reading.
  if (gSignalled) cancelled_ = true;
  if (cancelled_ || fd_ < 0) return cancelled_;
  char buf[256];
  while (true) {
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) break;
    pending_.append(buf, static_cast<size_t>(n));
  }
  if (pending_.empty()) return false;
  // An Esc at the very end may be the start of a key's sequence still on
  // its way: look again shortly.
  if (pending_.back() == 27) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 40) > 0) {
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n > 0) pending_.append(buf, static_cast<size_t>(n));
    }
  }
  cancelled_ = HoldsCancel(pending_);
  pending_.clear();
  return cancelled_;
}

}  // namespace zobtape
