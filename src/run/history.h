// LastArc.dt: the tape-set history, and the rotation derived from it.
#pragma once
#include <string>

namespace zob {

inline const char* kHistoryFile = "LastArc.dt";

void ReadHistory();
void CreateHistory();
// Throws FatalError when the file cannot be replaced.
void WriteHistory();
// The last verified set and the set due for verification, worked out from
// the history's verified marks for the present number of sets.
void SettleVerification();
// The tape window's choice of CurrentSet and NextVerifySet.
void ChooseCurrentSet();
void ShowRotationComments();
void ShowCantSwapModified();

}  // namespace zob
