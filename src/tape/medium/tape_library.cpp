#include "tape/medium/tape_library.h"

#include "tape/io/process.h"
#include "tape/format/fields.h"
#include "tape/format/label.h"
#include "tape/io/tar_args.h"

namespace zobtape {
namespace {

// The number after "Storage Element " at the start of s, or 0.
int ElementNumber(std::string_view s) {
  int n = 0;
  size_t i = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && n < 1000000) n = n * 10 + (s[i++] - '0');
  return i == 0 ? 0 : n;
}

bool Runs(const std::vector<std::string>& argv) {
  try {
    return RunToEnd(argv).status == 0;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<Label> LabelInDrive(const DriveSpec& drive) {
  std::unique_ptr<Medium> medium = OpenMedium(drive);
  if (medium->WhyNotReady(Access::Read)) return std::nullopt;
  return medium->ReadLabel();
}

// The drive's cartridge back to its slot, then the one of slot into it.
bool Swap(const DriveSpec& drive, int slot) {
  // Many drives must eject before the changer can take the cartridge.
  Runs(Mt(drive.path, "offline", -1));
  Runs({"mtx", "unload"});
  return Runs({"mtx", "load", std::to_string(slot)});
}

}  // namespace

std::optional<LibrarySlots> ParseMtxStatus(std::string_view text) {
  constexpr std::string_view kStorage = "Storage Element ";
  constexpr std::string_view kLoaded = "(Storage Element ";
  LibrarySlots slots;
  bool changer = false;
  for (std::string_view line : SplitLines(text)) {
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (line.starts_with("Data Transfer Element")) {
      changer = true;
      if (size_t at = line.find(kLoaded); at != std::string_view::npos)
        slots.loadedFrom = ElementNumber(line.substr(at + kLoaded.size()));
      continue;
    }
    if (!line.starts_with(kStorage)) continue;
    changer = true;
    std::string_view rest = line.substr(kStorage.size());
    const int n = ElementNumber(rest);
    // Import/export slots are the operator's, not the library's.
    if (n == 0 || rest.find("IMPORT/EXPORT") != std::string_view::npos) continue;
    const size_t colon = rest.find(':');
    if (colon != std::string_view::npos && rest.substr(colon + 1).starts_with("Full"))
      slots.full.push_back(n);
  }
  if (!changer) return std::nullopt;
  return slots;
}

std::optional<std::string> LoadSetFromLibrary(const DriveSpec& drive, int set) {
  std::optional<LibrarySlots> slots;
  try {
    Result r = RunToEnd({"mtx", "status"});
    if (r.status == 0) slots = ParseMtxStatus(r.out);
  } catch (const std::exception&) {
  }
  if (!slots) return std::nullopt;
  for (int slot : slots->full) {
    if (!Swap(drive, slot)) continue;
    if (auto label = LabelInDrive(drive); label && label->set == set) return "slot " + std::to_string(slot);
  }
  if (slots->loadedFrom > 0) Swap(drive, slots->loadedFrom);
  return std::nullopt;
}

}  // namespace zobtape
