// The screens of the command line: its help and the message for a drive
// switch without letters.
#pragma once
#include <string>
#include "console/console.h"

namespace zob {

void ShowCommandHelp(Console& con);
// The message, with a beep, for /D or /N given without drive letters.
void ShowMissingDriveLetters(Console& con, const std::string& sw);

}  // namespace zob
