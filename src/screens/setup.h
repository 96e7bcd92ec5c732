// The set-up window: it shows the values it is given and returns what the
// user made of them; the caller keeps them and saves them.
#pragma once
#include <array>
#include <optional>
#include <string>
#include "console/console.h"

namespace zob {

// The values the set-up shows and lets the user change.
struct SetupValues {
  std::array<std::string, 11> softwareNames{};  // index 1 to 10
  int softwareIndex = 0;
  int tapeTypeIndex = 0;
  int highestSet = 0;
  int scheduleIndex = 0;
};

// How a walk through the set-up ended: the values as the user left them (a
// choice made before an Esc stays), and whether every step was answered,
// which asks for the set-up to be saved.
struct SetupResult {
  SetupValues values;
  bool finished = false;
};

SetupResult RunSetup(Console& con, const SetupValues& shown, bool mouse);
void ShowSetupSummary(Console& con, const SetupValues& values);
// Each chooser opens on the current value and returns the one chosen, or
// nothing for Esc.
std::optional<int> ChooseTapeSoftware(Console& con, const SetupValues& values, bool mouse);
std::optional<int> ChooseTapeType(Console& con, const SetupValues& values, bool mouse);
std::optional<int> ChooseSchedule(Console& con, const SetupValues& values, bool mouse);

}  // namespace zob
