// The exit reminder screen and the support contact it names.
#pragma once
#include <array>
#include <string>

namespace zob {

// The product's support contact, in one place: three lines for the exit
// reminder (name and firm, street and town, telephone) and the line of the
// configuration report.
struct SupportContact {
  std::string nameAndFirm;
  std::string streetAndTown;
  std::string telephone;
  std::string reportLine;
};
const SupportContact& TheSupportContact();

void ShowExitReminder();

}  // namespace zob
