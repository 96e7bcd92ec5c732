// What mt -f DEV status says of a tape drive, as mt-st prints it.
#pragma once
#include <string_view>

namespace zobtape {

struct TapeStatus {
  bool online = false;    // ONLINE: a cartridge is loaded and ready
  bool doorOpen = false;  // DR_OPEN: no cartridge
  bool bot = false, eof = false, eod = false, writeProtected = false;
  int fileNumber = -1;
  int blockNumber = -1;  // records into the file; -1: not known
  long softErrors = -1;  // the drive's count of errors it recovered from; -1: not told
  bool NoMedium() const { return doorOpen || !online; }
};
TapeStatus ParseMtStatus(std::string_view text);

}  // namespace zobtape
