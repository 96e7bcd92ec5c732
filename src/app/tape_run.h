// ZOB.CMD and the runs of the tape software.
#pragma once
#include <string>

namespace zob {

inline const char* kCommandFile = "ZOB.CMD";

void ReadTapeSoftwareNames();
void ReadCommandSection();
void RunBackup();
void RunVerify();
int ReadOutcome(const std::string& drive, bool checkNoFiles);

}  // namespace zob
