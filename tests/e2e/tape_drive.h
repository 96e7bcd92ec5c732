// The emulated tape drive (tests/tape_emulator) for the end-to-end tests:
// a drive folder with a changer of a few slots, the environment that puts
// programs in front of it, and shell commands run against it.
#pragma once
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/harness.h"

#if defined(ZOB_TAPE_EMULATOR_LIB) && defined(TAPE_EMU_BINARY)
#define ZOB_HAVE_TAPE_EMULATOR 1
#else
#define ZOB_HAVE_TAPE_EMULATOR 0
#define ZOB_TAPE_EMULATOR_LIB ""
#define TAPE_EMU_BINARY ""
#endif

// The emulator is a preloaded library, left out of the sanitizer build.
#define SKIP_WITHOUT_TAPE_EMULATOR() \
  if (!ZOB_HAVE_TAPE_EMULATOR) GTEST_SKIP() << "built without the tape emulator"

namespace zobtest {

struct ShellRun {
  int status = -1;
  std::string output;  // standard output and error
};

class EmulatedDrive {
 public:
  // A drive with slots cartridges, each of capacity bytes (0: unlimited)
  // with an early warning zone of warning bytes; the drive is empty.
  EmulatedDrive(std::string dir, int slots, uint64_t capacity = 0, uint64_t warning = 0)
      : dir_(std::move(dir)) {
    Tool("init " + dir_ + " " + std::to_string(slots) + " " + std::to_string(capacity) + " " +
         std::to_string(warning));
  }

  const std::string& dir() const { return dir_; }
  std::string Device() const { return dir_ + "/nst0"; }  // non-rewinding
  std::string Rewinding() const { return dir_ + "/st0"; }
  std::vector<std::string> Env() const {
    return {std::string("LD_PRELOAD=") + ZOB_TAPE_EMULATOR_LIB, "ZOB_TAPE_EMULATOR=" + dir_};
  }

  void Load(int slot) { Tool("load " + dir_ + " " + std::to_string(slot)); }
  void Unload() { Tool("unload " + dir_); }
  void Set(int slot, const std::string& key, const std::string& value) {
    Tool("set " + dir_ + " " + std::to_string(slot) + " " + key + " " + value);
  }
  // "file 0: 3 records, 30720 bytes" for each file of the cartridge, then
  // "end of data".
  std::string Dump(int slot) const {
    return Capture(std::string(TAPE_EMU_BINARY) + " dump " + dir_ + " " + std::to_string(slot));
  }

  // One byte of the middle record of tape file `file` of the cartridge of
  // slot (not in the drive) turned over, as a tape gone bad would give it.
  void FlipMiddleRecord(int slot, int file) {
    const std::string path = dir_ + "/slots/" + std::to_string(slot) + "/tape";
    std::string frames = ReadFile(path);
    std::vector<size_t> records;
    size_t at = 0;
    for (int f = 0; at + 8 <= frames.size();) {
      uint32_t h = 0;
      for (int i = 0; i < 4; ++i)
        h |= static_cast<uint32_t>(static_cast<unsigned char>(frames[at + i])) << (8 * i);
      const bool filemark = (h & 0x80000000u) != 0;
      if (filemark) ++f;
      if (!filemark && f == file) records.push_back(at + 8 + h / 2);
      at += 8 + (filemark ? 0 : h);
    }
    ASSERT_FALSE(records.empty()) << "no record in file " << file << " of slot " << slot;
    frames[records[records.size() / 2]] ^= 0x20;
    WriteFile(path, frames);
  }
  // A shell script run in cwd with the drive in front of every program.
  ShellRun Sh(const std::string& script, const std::string& cwd) const {
    const std::string path = dir_ + "/script.sh";
    WriteFile(path, "cd '" + cwd + "' || exit 99\n" + script + "\n");
    std::string line = "env";
    for (const auto& e : Env()) line += " '" + e + "'";
    line += " TAPE='" + Device() + "' sh " + path + " 2>&1";
    ShellRun r;
    FILE* p = ::popen(line.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
  }

 private:
  static std::string Capture(const std::string& line) {
    std::string out;
    FILE* p = ::popen((line + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
  }
  void Tool(const std::string& args) const {
    if (!ZOB_HAVE_TAPE_EMULATOR) return;
    std::string out = Capture(std::string(TAPE_EMU_BINARY) + " " + args);
    if (!out.empty()) ADD_FAILURE() << "tape-emu " << args << ": " << out;
  }

  std::string dir_;
};

}  // namespace zobtest
