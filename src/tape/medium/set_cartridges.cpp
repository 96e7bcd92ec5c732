/*
 * Both searches read the label in each cartridge folder, in the order CartridgeNames gives, and
 * return the first name that matches. A label that is missing or does not parse matches no set.
 */
#include "tape/medium/set_cartridges.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "tape/medium/medium.h"

namespace fs = std::filesystem;

namespace zobtape {
namespace {

// Whether a cartridge folder holds nothing at all: a blank cartridge that
// a back-up may label as the next of its set.
bool BlankCartridge(const std::string& driveDir, const std::string& name) {
  std::error_code ec;
  fs::directory_iterator it(driveDir + "/cartridges/" + name, ec);
  // A folder that cannot be opened also yields the end iterator, so without the test of ec it
  // would pass for blank.
  return !ec && it == fs::directory_iterator();
}

}  // namespace

std::string CartridgeOfSet(const std::string& driveDir, int set) {
  for (const auto& name : CartridgeNames(driveDir)) {
    auto text = ReadFile(driveDir + "/cartridges/" + name + "/label");
    auto label = text ? ParseLabel(*text) : std::nullopt;
    if (label && label->set == set && label->place == 1) return name;
  }
  return {};
}

std::string NextCartridgeOfSet(const std::string& driveDir, const Label& first, int place) {
  std::string blank;
  for (const auto& name : CartridgeNames(driveDir)) {
    auto text = ReadFile(driveDir + "/cartridges/" + name + "/label");
    auto label = text ? ParseLabel(*text) : std::nullopt;
    if (label && label->set == first.set && label->first == first.id && label->place == place) return name;
    // A damaged label still leaves text set, so its cartridge is not taken for blank. The first
    // blank is only remembered, as a labelled match may come later.
    if (!text && blank.empty() && BlankCartridge(driveDir, name)) blank = name;
  }
  return blank;
}

}  // namespace zobtape
