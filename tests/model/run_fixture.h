// Shared pieces of the back-up run's unit tests: a temporary directory as
// the current directory, a fixed local clock, and the recording console
// (so the text of a dialog can be checked after the dialog has closed).
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "support/scripted_backend.h"
#include "model/run_state.h"
#include "support/recording_backend.h"

namespace zob::testing {

// The text of a screen row (columns first to last).
inline std::string RowText(int row, int first = 1, int last = kCols) {
  std::string text;
  for (int c = first; c <= last; ++c) text += static_cast<char>(TestConsole().ReadCell(row, c, false));
  return text;
}

inline std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A fresh directory that is the current directory for the test's lifetime.
class TempCwd {
 public:
  TempCwd() {
    char tmpl[] = "/tmp/zob-run-test-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  ~TempCwd() {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::filesystem::path old_;
};

// Files written while this lives may hold at most `bytes` bytes: a full disk
// that even root cannot get around.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

// A local clock standing still at noon of the given day.
inline void FixDate(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  std::mktime(&t);  // normalises a day past the end of the month
  TestConsole().clock().SetLocalTimeSource([t]() { return t; });
}

}  // namespace zob::testing
