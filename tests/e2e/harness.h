// End-to-end harness: runs a program in an 80 x 25 pseudo-terminal, rebuilds
// its screen with libvterm (characters back to code page 437, colours back to
// PC attributes), types at it and reads its exit code.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "console/cell.h"

struct VTermScreen;

namespace zobtest {

// A cell of a libvterm screen as the PC screen had it (1-based position).
zob::Cell ScreenCell(const VTermScreen* screen, int row, int col);

struct Options {
  std::vector<std::string> args;    // program arguments (argv[1..])
  std::string cwd;                  // working directory; empty: current
  std::vector<std::string> env;     // extra KEY=VALUE entries
  std::string binary = ZOB_BINARY;  // the program to run
  int rows = 25, cols = 80;
  bool quiet = true;  // ZOB_QUIET=1: no pacing, no tones
  bool mouse = true;  // false: ZOB_NO_MOUSE=1
};

class Pty {
 public:
  explicit Pty(const Options& options);
  ~Pty();  // kills the program if it still runs
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  void Send(std::string_view bytes);  // raw bytes as a terminal would send them
  // SGR mouse reports at 1-based row and column; button 0 left, 1 middle, 2 right.
  void Press(int row, int col, int button = 0);
  void Release(int row, int col, int button = 0);
  void Click(int row, int col, int button = 0);
  void Resize(int rows, int cols);

  // Reads output for up to ms milliseconds.
  void Pump(int ms);
  // Waits until text appears anywhere on the screen (code page 437 bytes).
  bool WaitForText(std::string_view text, int timeoutMs = 5000);
  bool WaitForTextAt(int row, int col, std::string_view text, int timeoutMs = 5000);
  // Waits until the output has been quiet for quietMs.
  void Settle(int quietMs = 150, int timeoutMs = 5000);

  zob::Cell CellAt(int row, int col) const;  // 1-based
  int CursorRow() const;                     // 1-based, as the terminal has it
  int CursorCol() const;
  bool CursorVisible() const;
  std::string RowText(int row) const;  // 80 code page 437 bytes
  std::string ScreenText() const;      // all rows joined by '\n'
  // Exit code, or -1 when the program did not end within the time (it is
  // killed then); 128 + n for a signal.
  int WaitExit(int timeoutMs = 10000);
  bool Running();
  int Pid() const { return pid_; }
  const std::string& Output() const { return output_; }  // every byte received

 private:
  struct Impl;
  Impl* impl_ = nullptr;
  int pid_ = -1;
  int fd_ = -1;
  int status_ = -1;
  bool exited_ = false;
  std::string output_;
};

// A fresh temporary directory, removed by the caller (or left in /tmp).
std::string MakeTempDir(const std::string& prefix = "zob-e2e");
// Written whole, its time the exact time of now.
void WriteFile(const std::string& path, std::string_view content, int mode = 0644);
std::string ReadFile(const std::string& path);
// Today's local date as the history writes it (MM-DD-YYYY).
std::string Today();
// The lines of a text ended by LF or CR LF.
std::vector<std::string> Lines(const std::string& text);

}  // namespace zobtest
