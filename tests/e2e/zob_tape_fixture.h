// The scratch world of zob-tape's end-to-end tests: two drives with files,
// a drive directory with cartridge "set-1" in it, ZOB.CMD and a fresh
// history; zob-tape run on its own, and zob run through a whole back-up.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "e2e/harness.h"

namespace zobtest {

namespace tapefs = std::filesystem;

inline const char* kCommandFile =
    "TAPESW = zob-tape\n"
    "* the project's own tape program\n"
    "zob-tape verify %d\n"
    "zob-tape list\n"
    "zob-tape restore\n"
    "zob-tape check\n"
    "zob-tape backup %d %s\n"
    "zob-tape backup --append %d %s\n"
    "zob-tape backup --modified %d %s\n"
    "zob-tape backup --modified --append %d %s\n";

inline const char* kFreshHistory =
    "Never      \r\nNever      \r\nNever      \r\nNever      \r\n"
    "Never      \r\nNever      \r\nNever      \r\nNever      \r\n";

// For a back-up whose archive a test damages at the tar stream's own
// offsets: the cartridge it labels keeps archives as tar wrote them.
inline const char* kUncompressed = "ZOB_TAPE_COMPRESSION=none";

// The last row of a zob-tape screen held for a person after a failure.
inline const char* kHeld = "Press Enter or Esc to go on.";

inline std::string TapeDir() { return tapefs::path(ZOB_TAPE_BINARY).parent_path().string(); }

// Every regular file and symbolic link under root, by relative path: its
// bytes or its target.
inline std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> out;
  for (auto it = tapefs::recursive_directory_iterator(root); it != tapefs::recursive_directory_iterator();
       ++it) {
    std::string rel = tapefs::relative(it->path(), root).string();
    if (it->is_symlink())
      out[rel] = "-> " + tapefs::read_symlink(it->path()).string();
    else if (it->is_regular_file())
      out[rel] = ReadFile(it->path().string());
    else if (it->is_directory())
      out[rel + "/"] = "";
  }
  return out;
}

class ZobTape : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir("zob-tape-e2e");
    c = dir + "/drives/c";
    d = dir + "/drives/d";
    tape = dir + "/tape";
    tapefs::create_directories(c + "/letters");
    tapefs::create_directories(d + "/photos/2026");
    WriteFile(dir + "/drives.map", "C: drives/c\nD: drives/d\n");
    WriteFile(dir + "/ZOB.CMD", kCommandFile);
    WriteFile(dir + "/LastArc.dt", kFreshHistory);
    for (int i = 0; i < 20; ++i)
      WriteFile(c + "/letters/letter" + std::to_string(i) + ".txt",
                "Letter " + std::to_string(i) + "\n" + std::string(static_cast<size_t>(i) * 300, 'x'));
    WriteFile(c + "/notes with blanks.txt", "blanks in the name\n");
    std::string binary;
    for (int64_t i = 0; i < 300000; ++i) binary += static_cast<char>((i * 7919) % 251);
    WriteFile(d + "/photos/2026/picture.raw", binary);
    tapefs::create_symlink("photos/2026/picture.raw", d + "/latest");
    tapefs::create_directories(tape);
    Tape({"insert", "set-1"});
  }
  void TearDown() override { tapefs::remove_all(dir); }

  std::vector<std::string> Env() {
    const char* path = std::getenv("PATH");
    return {"ZOB_DRIVES=" + dir + "/drives.map", "TAPE=" + tape,
            "PATH=" + TapeDir() + ":" + (path ? path : "/usr/bin:/bin")};
  }

  // zob-tape on its own, with the drives set as zob sets them; attended:
  // a person at the terminal, so that a failure holds its screen.
  Options TapeOptions(std::vector<std::string> args, std::vector<std::string> env = {},
                      bool attended = false) {
    Options o;
    o.binary = ZOB_TAPE_BINARY;
    o.args = std::move(args);
    o.cwd = dir;
    std::vector<std::string> all = Env();
    if (!attended) all.push_back("ZOB_UNATTENDED=1");  // a script: no one to read a held screen
    all.push_back("ZOB_DRIVE_C=" + c);
    all.push_back("ZOB_DRIVE_D=" + d);
    for (const auto& e : env) {  // replaces an entry of the same name
      std::string key = e.substr(0, e.find('=') + 1);
      std::erase_if(all, [&](const std::string& a) { return a.starts_with(key); });
      all.push_back(e);
    }
    o.env = all;
    return o;
  }

  int Tape(std::vector<std::string> args, std::string* screen = nullptr, std::vector<std::string> env = {}) {
    Pty pty(TapeOptions(std::move(args), std::move(env)));
    int code = pty.WaitExit(60000);
    if (screen) *screen = pty.ScreenText() + "\n" + pty.Output();
    return code;
  }

  // A tar in front of the real one that pauses a second at every record it
  // writes, so that a back-up can be caught in the middle; the PATH entry
  // that puts it first.
  std::string SlowTar() {
    const std::string bin = dir + "/slow-bin";
    tapefs::create_directories(bin);
    WriteFile(bin + "/tar",
              "#!/bin/sh\n"
              "case \" $* \" in *' -c '*) exec /usr/bin/tar --checkpoint=1 --checkpoint-action=sleep=1 "
              "\"$@\" ;; esac\n"
              "exec /usr/bin/tar \"$@\"\n",
              0755);
    const char* path = std::getenv("PATH");
    return "PATH=" + bin + ":" + TapeDir() + ":" + (path ? path : "/usr/bin:/bin");
  }

  struct Run {
    int exitCode = -1;
    std::string results;  // the results window, as the screen showed it
  };

  // Starts zob, presses G (after the keys given), waits through the back-up
  // to the results window and the exit reminder. watch: texts of the tape
  // program's progress screen to wait for, each with the keys to type once
  // it is shown.
  Run Backup(std::vector<std::string> args, const std::string& keys = "",
             const std::vector<std::pair<std::string, std::string>>& watch = {},
             const std::vector<std::string>& env = {}) {
    Options o;
    o.args = std::move(args);
    o.cwd = dir;
    o.env = Env();
    for (const auto& e : env) {  // replaces an entry of the same name
      std::string key = e.substr(0, e.find('=') + 1);
      std::erase_if(o.env, [&](const std::string& a) { return a.starts_with(key); });
      o.env.push_back(e);
    }
    Pty pty(o);
    Run run;
    if (!pty.WaitForTextAt(2, 33, "Cancel") || !pty.WaitForText("Next to verify")) {
      ADD_FAILURE() << "no main screen:\n" << pty.ScreenText();
      return run;
    }
    pty.Settle();
    if (!keys.empty()) {
      pty.Send(keys);
      pty.Settle();
    }
    pty.Send("G");
    for (const auto& [text, type] : watch) {
      if (!pty.WaitForText(text, 60000)) {
        ADD_FAILURE() << "not shown during the run: " << text << "\n" << pty.ScreenText();
        break;
      }
      pty.Send(type);
    }
    if (!pty.WaitForText("Total time:", 120000)) {
      ADD_FAILURE() << "no results window:\n" << pty.ScreenText();
      return run;
    }
    pty.Settle();
    run.results = pty.ScreenText();
    pty.Send("\r");
    if (!pty.WaitForText("back-up your information regularly.")) {
      ADD_FAILURE() << "no exit reminder:\n" << pty.ScreenText();
    }
    pty.Settle();
    pty.Send("\r");
    run.exitCode = pty.WaitExit(10000);
    return run;
  }

  std::vector<std::string> Archives(const std::string& cartridge) {
    std::vector<std::string> out;
    for (const auto& e : tapefs::directory_iterator(tape + "/cartridges/" + cartridge))
      if (e.path().extension() == ".tar") out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // The members of an archive that are not directories, as `zob-tape list
  // N` shows them (the cartridge is put in the drive for it).
  std::vector<std::string> Files(const std::string& cartridge, const std::string& number) {
    std::vector<std::string> out;
    std::string screen;
    if (Tape({"insert", cartridge}) != 0 || Tape({"list", std::to_string(std::stoi(number))}, &screen) != 0) {
      ADD_FAILURE() << "cannot list archive " << number << " of " << cartridge << ":\n" << screen;
      return out;
    }
    // "T       SIZE  NAME": the type, the size right-aligned in 15, the name.
    for (std::string l : Lines(screen)) {  // the screen, then the bytes it was made of
      while (!l.empty() && (l.back() == ' ' || l.back() == '\r')) l.pop_back();
      if (l.size() < 20 || l[1] != ' ' || l.substr(17, 2) != "  " || l[0] == 'd') continue;
      if (std::find(out.begin(), out.end(), l.substr(19)) == out.end()) out.push_back(l.substr(19));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // Puts in the drive, as cartridge name, one written before member lists
  // were kept in frames (tests/e2e/fixtures/list-format-2): archive 1 is
  // drive C with letters 0 to 4 and the notes, as SetUp writes them.
  // Returns its folder.
  std::string OldCartridge(const std::string& name) {
    const std::string cart = tape + "/cartridges/" + name;
    tapefs::remove_all(cart);
    tapefs::copy(std::string(ZOB_SOURCE_DIR) + "/tests/e2e/fixtures/list-format-2", cart);
    tapefs::permissions(cart, tapefs::perms::owner_all);
    for (const auto& e : tapefs::directory_iterator(cart))
      tapefs::permissions(e.path(), tapefs::perms::owner_read | tapefs::perms::owner_write);
    if (Tape({"insert", name}) != 0) ADD_FAILURE() << "cannot insert " << name;
    return cart;
  }

  std::string IndexDrive(const std::string& cartridge, const std::string& number) {
    for (const auto& l : Lines(ReadFile(tape + "/cartridges/" + cartridge + "/" + number + ".idx")))
      if (l.starts_with("drive ")) return l.substr(6);
    return {};
  }

  std::string dir, c, d, tape;
};

// Bytes no compression shrinks, the same in every run of a seed.
inline std::string Noise(size_t n, uint64_t seed) {
  std::mt19937_64 g(seed);
  std::string s(n, '\0');
  for (size_t i = 0; i + 8 <= n; i += 8) {
    const uint64_t v = g();
    for (int k = 0; k < 8; ++k) s[i + k] = static_cast<char>(v >> (8 * k));
  }
  return s;
}

inline bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace zobtest
