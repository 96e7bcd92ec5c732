#pragma once
#include <cstdint>

namespace zob {

// How a chooser of the set-up ended: a choice made, or Esc.
enum class Choice : uint8_t { Chosen, Cancelled };

void RunSetup();
void ShowSetupSummary();
Choice ChooseTapeSoftware();
Choice ChooseTapeType();
Choice ChooseSchedule();

}  // namespace zob
