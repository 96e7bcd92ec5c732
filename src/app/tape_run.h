// ZOB.CMD and the runs of the tape software.
#pragma once
#include <string>

#include "model/outcome.h"

namespace zob {

inline const char* kCommandFile = "ZOB.CMD";

void ReadTapeSoftwareNames();
void ReadCommandSection();
void RunBackup();
void RunVerify();
OutcomeCode ReadOutcome(const std::string& drive, bool checkNoFiles);

}  // namespace zob
