#pragma once

namespace zob {

void RunSetup();
void ShowSetupSummary();
int ChooseTapeSoftware();
int ChooseTapeType();
void ChooseSchedule(int& answer);

}  // namespace zob
