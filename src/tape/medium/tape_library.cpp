/*
 * Works a tape library's changer through the mtx program: reads from its status which storage
 * slots are full and which one the drive's cartridge came from, then loads cartridges in turn
 * until the caller's test accepts one. The status is read once at the start of a search; after
 * that the search itself tracks which slot's cartridge is in the drive. When mtx cannot be started
 * or exits with an error, the helpers give false or nothing instead of throwing.
 */
#include "tape/medium/tape_library.h"

#include <algorithm>

#include "tape/io/process.h"
#include "tape/format/fields.h"
#include "tape/format/label.h"
#include "tape/io/tar_args.h"

namespace zobtape {
namespace {

// The number after "Storage Element " at the start of s, or 0.
int ElementNumber(std::string_view s) {
  // The bound is tested before each digit is taken, so n ends at 9999999 at most and cannot
  // overflow an int.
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

std::optional<LibrarySlots> LibraryStatus() {
  try {
    Result r = RunToEnd({"mtx", "status"});
    if (r.status == 0) return ParseMtxStatus(r.out);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// The drive's cartridge back to its slot, then the one of slot into it.
bool Swap(const DriveSpec& drive, int slot) {
  // Many drives must eject before the changer can take the cartridge.
  Runs(Mt(drive.path, "offline", -1));
  // The outcome of ejecting and unloading is not looked at, as both may fail on an empty drive;
  // the load alone decides.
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
      // "Data Transfer Element 0:Full (Storage Element 3 Loaded)" gives 3. With several drives,
      // the last line that names a slot wins.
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

// Whether wanted takes the cartridge in the drive.
bool InDriveWanted(const DriveSpec& drive, const CartridgeWanted& wanted) {
  std::unique_ptr<Medium> medium = OpenMedium(drive);
  // A drive that is not ready counts as not wanted, without wanted being asked.
  if (medium->WhyNotReady(Access::Read)) return false;
  return wanted(medium->ReadLabel(), *medium);
}

std::optional<std::string> LoadFromLibrary(const DriveSpec& drive, const CartridgeWanted& wanted,
                                           bool giveBack, int firstSlot) {
  std::optional<LibrarySlots> slots = LibraryStatus();
  if (!slots) return std::nullopt;
  // Every slot in turn, the drive's own among them where it stands.
  std::vector<int> order = slots->full;
  // The slot of a loaded cartridge is reported as empty, so it is missing from full and has to be
  // added.
  if (slots->loadedFrom > 0) order.push_back(slots->loadedFrom);
  std::sort(order.begin(), order.end());
  // Moves firstSlot to the front and keeps the rest in order: 1 2 3 4 with firstSlot 3 becomes 3 1
  // 2 4.
  if (auto at = std::find(order.begin(), order.end(), firstSlot); at != order.end())
    std::rotate(order.begin(), at, at + 1);
  int inDrive = slots->loadedFrom;
  for (int slot : order) {
    if (slot != inDrive) {
      if (!Swap(drive, slot)) continue;
      inDrive = slot;
    }
    if (InDriveWanted(drive, wanted)) return "slot " + std::to_string(slot);
  }
  if (giveBack && slots->loadedFrom > 0 && inDrive != slots->loadedFrom) Swap(drive, slots->loadedFrom);
  return std::nullopt;
}

std::optional<std::string> LoadSetFromLibrary(const DriveSpec& drive, int set) {
  return LoadFromLibrary(drive, [set](const std::optional<Label>& label, Medium&) {
    // A later cartridge of the same set is passed over: the place must be 1.
    return label && label->set == set && label->place == 1;
  });
}

int SlotInName(std::string_view name) {
  constexpr std::string_view kSlot = "-slot-";
  // The last "-slot-" counts, so a name that holds it twice gives the number after the second.
  const size_t at = name.rfind(kSlot);
  return at == std::string_view::npos ? 0 : ElementNumber(name.substr(at + kSlot.size()));
}

std::optional<std::string> LoadedSlot() {
  std::optional<LibrarySlots> slots = LibraryStatus();
  if (!slots || slots->loadedFrom <= 0) return std::nullopt;
  return "slot " + std::to_string(slots->loadedFrom);
}

}  // namespace zobtape
