// An emulated SCSI tape drive with a changer, kept in a folder so that
// every process that opens it (tar, mt, zob-tape) sees the same drive:
//
//   DIR/nst0, DIR/st0   the non-rewinding and the rewinding device names
//                       (placeholder files; the preload library presents
//                       them as character devices)
//   DIR/drive           the drive's state: the cartridge loaded, the
//                       position, the block size, who holds it open
//   DIR/lock            taken (flock) around every change of the state
//   DIR/slots/N/tape    the cartridge of slot N: its records and filemarks
//   DIR/slots/N/settings  capacity, early warning zone, write protection,
//                       soft error count
//
// The cartridge file is a sequence of frames, each a 4-byte little-endian
// header, the record's bytes and the header again (so that the tape can be
// spaced backwards): bit 31 of the header marks a filemark (no bytes), the
// low 31 bits give the record's length. The end of the file is the end of
// the recorded data.
//
// Every operation returns what the system call would: a count, or -errno.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

struct mtget;

namespace tapeemu {

struct CartridgeSettings {
  uint64_t capacity = 0;      // bytes of frames the cartridge holds; 0: unlimited
  uint64_t earlyWarning = 0;  // the zone before the end where writes warn
  bool writeProtected = false;
  long softErrors = 0;  // the drive's error counter, as MTIOCGET reports it
};
std::string FormatSettings(const CartridgeSettings& s);
CartridgeSettings ParseSettings(const std::string& text);

struct DriveState {
  int loaded = 0;           // the slot whose cartridge is in the drive; 0: none
  int last = 0;             // the slot last unloaded (MTLOAD without a slot)
  uint64_t pos = 0;         // byte offset in the cartridge file, at a frame boundary
  long fileno = 0;          // -1: not known
  long blkno = 0;           // -1: not known
  long logical = 0;         // records and filemarks before the position
  bool atFilemark = false;  // the last read or space ended at a filemark (EOF)
  int eodReads = 0;         // reads made at the end of data
  long blockSize = 0;       // 0: variable-block records
  int warnPhase = 0;        // in the early warning zone: 0 entered, 1 refuse next, 2 allow next
  pid_t openPid = 0;        // the process holding the device open; 0: closed
  bool writing = false;     // the last operation of that open was a write
  bool rewindOnClose = false;
};
std::string FormatState(const DriveState& s);
DriveState ParseState(const std::string& text);

// Small file helpers over raw system calls (the preload library must not
// reach its own wrappers).
std::optional<std::string> ReadText(const std::string& path);
bool WriteText(const std::string& path, const std::string& text);

class Drive {
 public:
  explicit Drive(std::string dir);
  ~Drive();
  Drive(const Drive&) = delete;
  Drive& operator=(const Drive&) = delete;

  const std::string& dir() const { return dir_; }

  // Takes the folder's lock and reads the state; Save writes it back.
  bool Begin();
  void Save();
  void End();  // releases the lock

  // Between Begin and End.
  int Open(bool forWrite, bool rewinding);
  void Close();
  ssize_t Read(void* buf, size_t n);
  ssize_t Write(const void* buf, size_t n);
  int Operation(int op, int count);
  void Status(struct mtget* out);
  long Position() const { return state_.logical; }
  // The changer: loads the cartridge of a slot (unloading the one in the
  // drive), or empties the drive.
  int LoadSlot(int slot);
  int Unload();

  DriveState& state() { return state_; }
  std::string SlotDir(int slot) const;

 private:
  bool OpenCartridge();
  void CloseCartridge();
  bool FrameAt(uint64_t pos, uint32_t& header) const;
  bool FrameBefore(uint64_t pos, uint32_t& header) const;
  int FinishWriting();  // the filemark due after writing, before moving away
  int WriteFrames(const void* data, size_t n, bool filemark);
  int SpaceFilemarks(long count);  // > 0 forward, < 0 backward
  int SpaceRecords(long count);
  int ToEndOfData();
  void Rewind();
  bool InWarningZone(uint64_t end) const;

  std::string dir_;
  int lockFd_ = -1;
  int stateFd_ = -1;
  int tapeFd_ = -1;
  int tapeSlot_ = 0;
  uint64_t size_ = 0;
  CartridgeSettings settings_;
  DriveState state_;
  long resid_ = 0;
};

}  // namespace tapeemu
