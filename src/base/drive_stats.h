#pragma once
#include <cstdint>
#include <string>

namespace zob {

// status 0 measured, 1 other probe failure, 2 not ready, 3 no such drive,
// -1 probe good but the size query failed.
void GetDriveSpace(const std::string& drive, int64_t& totalBytes, int64_t& freeBytes, int& status);
int ProbeDrive(const std::string& drive);

}  // namespace zob
