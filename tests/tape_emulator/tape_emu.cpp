// tape-emu: sets up an emulated tape drive and works its changer.
//
//   tape-emu init DIR SLOTS [CAPACITY [EARLY_WARNING]]   a drive with empty cartridges
//   tape-emu load DIR SLOT          the cartridge of SLOT into the drive
//   tape-emu unload DIR             the drive's cartridge back to its slot
//   tape-emu set DIR SLOT KEY VALUE capacity, early_warning, protected, soft_errors
//   tape-emu dump DIR SLOT          the cartridge's files and records
//   tape-emu state DIR              the drive's state
//   tape-emu mtx DIR status|load SLOT|unload   the changer as mtx works a library
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tape_emulator/drive.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
  std::fputs(
      "usage: tape-emu init DIR SLOTS [CAPACITY [EARLY_WARNING]] | load DIR SLOT | unload DIR |\n"
      "       set DIR SLOT KEY VALUE | dump DIR SLOT | state DIR | mtx DIR status|load SLOT|unload\n",
      stderr);
  return 2;
}

int Init(const std::string& dir, int slots, uint64_t capacity, uint64_t warning) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  for (const char* name : {"/nst0", "/st0"})
    if (!tapeemu::WriteText(dir + name, "")) return 1;
  for (int i = 1; i <= slots; ++i) {
    const std::string slot = dir + "/slots/" + std::to_string(i);
    fs::create_directories(slot, ec);
    if (ec) return 1;
    tapeemu::CartridgeSettings s;
    s.capacity = capacity;
    s.earlyWarning = warning;
    if (!tapeemu::WriteText(slot + "/settings", tapeemu::FormatSettings(s)) ||
        !tapeemu::WriteText(slot + "/tape", ""))
      return 1;
  }
  tapeemu::DriveState st;
  return tapeemu::WriteText(dir + "/drive", tapeemu::FormatState(st)) ? 0 : 1;
}

int Set(const std::string& dir, int slot, const std::string& key, const std::string& value) {
  const std::string path = dir + "/slots/" + std::to_string(slot) + "/settings";
  auto text = tapeemu::ReadText(path);
  if (!text) return 1;
  tapeemu::CartridgeSettings s = tapeemu::ParseSettings(*text);
  const unsigned long long v = std::strtoull(value.c_str(), nullptr, 10);
  if (key == "capacity")
    s.capacity = v;
  else if (key == "early_warning")
    s.earlyWarning = v;
  else if (key == "protected")
    s.writeProtected = v != 0 || value == "on";
  else if (key == "soft_errors")
    s.softErrors = static_cast<long>(v);
  else
    return Usage();
  return tapeemu::WriteText(path, tapeemu::FormatSettings(s)) ? 0 : 1;
}

int Dump(const std::string& dir, int slot) {
  auto text = tapeemu::ReadText(dir + "/slots/" + std::to_string(slot) + "/tape");
  if (!text) return 1;
  const std::string& t = *text;
  size_t at = 0;
  long file = 0, records = 0;
  unsigned long long bytes = 0;
  while (at + 8 <= t.size()) {
    uint32_t h = 0;
    std::memcpy(&h, t.data() + at, 4);
    if (h & 0x80000000u) {
      std::printf("file %ld: %ld records, %llu bytes\n", file, records, bytes);
      ++file;
      records = 0;
      bytes = 0;
    } else {
      ++records;
      bytes += h & 0x7fffffffu;
    }
    at += 8 + (h & 0x7fffffffu);
  }
  if (records > 0) std::printf("file %ld: %ld records, %llu bytes, no filemark\n", file, records, bytes);
  std::printf("end of data\n");
  return 0;
}

// The changer as mtx shows and works it: a drive (element 0) and the
// slots (storage elements).
int Mtx(const std::string& dir, const std::string& what, int slot) {
  tapeemu::Drive drive(dir);
  if (!drive.Begin()) return 1;
  int rc = 0;
  const int loaded = drive.state().loaded;
  if (what == "status") {
    std::error_code ec;
    int slots = 0;
    while (fs::exists(drive.SlotDir(slots + 1), ec)) ++slots;
    std::printf("  Storage Changer %s:1 Drives, %d Slots ( 0 Import/Export )\n", dir.c_str(), slots);
    if (loaded)
      std::printf("Data Transfer Element 0:Full (Storage Element %d Loaded)\n", loaded);
    else
      std::printf("Data Transfer Element 0:Empty\n");
    for (int i = 1; i <= slots; ++i)
      std::printf("      Storage Element %d:%s\n", i, i == loaded ? "Empty" : "Full ");
  } else if (what == "load") {
    if (loaded) {
      std::fprintf(stderr, "Drive 0 Full (Storage Element %d Loaded)\n", loaded);
      rc = -EBUSY;
    } else {
      rc = drive.LoadSlot(slot);
    }
  } else if (what == "unload") {
    // An empty drive: the cartridge was ejected (mt offline) and is back.
    if (loaded) rc = drive.Unload();
  } else {
    rc = -EINVAL;
  }
  if (rc == 0) drive.Save();
  drive.End();
  if (rc < 0 && rc != -EBUSY) std::fprintf(stderr, "mtx %s: %s\n", what.c_str(), std::strerror(-rc));
  return rc < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string cmd = argv[1], dir = argv[2];
  auto arg = [&](int i) -> std::string { return i < argc ? argv[i] : ""; };
  if (cmd == "init" && argc >= 4)
    return Init(dir, std::atoi(argv[3]), std::strtoull(arg(4).c_str(), nullptr, 10),
                std::strtoull(arg(5).c_str(), nullptr, 10));
  if (cmd == "set" && argc == 6) return Set(dir, std::atoi(argv[3]), argv[4], argv[5]);
  if (cmd == "dump" && argc == 4) return Dump(dir, std::atoi(argv[3]));
  if (cmd == "mtx" && argc >= 4) return Mtx(dir, argv[3], std::atoi(arg(4).c_str()));
  if (cmd == "state") {
    auto text = tapeemu::ReadText(dir + "/drive");
    if (!text) return 1;
    std::fputs(text->c_str(), stdout);
    return 0;
  }
  if (cmd == "load" || cmd == "unload") {
    tapeemu::Drive drive(dir);
    if (!drive.Begin()) return 1;
    int rc = cmd == "load" && argc == 4  ? drive.LoadSlot(std::atoi(argv[3]))
             : drive.state().loaded == 0 ? 0  // an empty drive stays empty
                                         : drive.Unload();
    if (rc == 0) drive.Save();
    drive.End();
    if (rc < 0) std::fprintf(stderr, "tape-emu %s: %s\n", cmd.c_str(), std::strerror(-rc));
    return rc < 0 ? 1 : 0;
  }
  return Usage();
}
