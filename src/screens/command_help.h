// The screens of the command line: its help and the message for a drive
// switch without letters.
#pragma once
#include <string>

namespace zob {

void ShowCommandHelp();
// The message, with a beep, for /D or /N given without drive letters.
void ShowMissingDriveLetters(const std::string& sw);

}  // namespace zob
