// The texts zob-tape reads and writes: tar's listing lines and warnings, mt's
// status report, cartridge labels, archive indexes, the argument vectors of
// tar and mt, and the figures shown on its screen.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace zobtape {

// The lines of a text ended by LF or CR LF (a last line without its end
// counts).
std::vector<std::string_view> SplitLines(std::string_view text);
// Decimal digits only, at most 19 of them.
bool ParseDecimal(std::string_view s, uint64_t& out);

// 1234567 -> "1,234,567".
using zob::WithCommas;
// Seconds as "1:02:03" or "2:03".
std::string Duration(double seconds);
// Bytes per second as "12.3 MB/s" (1048576 bytes to the MB).
std::string Rate(double bytesPerSecond);

// tar prints names with C escapes (\\, \n, \t, \ooo); this gives the bytes.
std::string UnquoteTarName(std::string_view quoted);
// The other way: a name with its backslashes and control characters
// escaped as tar's escape quoting writes them, so it fits on one line.
std::string QuoteTarName(std::string_view raw);

// Text from a cartridge made fit for a terminal: C0 controls, DEL and C1
// controls (raw, or as UTF-8) escaped as tar's escape quoting writes them
// (\ooo for each byte), or each replaced by replacement when one is given;
// everything else (backslashes, other UTF-8) as it is.
std::string Printable(std::string_view text, char replacement = 0);

// One member as tar's long listing shows it (tar -tv, or tar -cvv while it
// writes): the type letter of the mode column, the size (0 for devices),
// and the rest of the line after the time: the quoted name, for links with
// " -> target" or " link to target".
struct Member {
  char type = '-';
  uint64_t size = 0;
  std::string name;
  // As the listing shows them ("-rw-r--r--", "root/root", "2026-12-22
  // 12:26:01" with --full-time); empty when not known (an older index).
  std::string mode, owner, mtime;
  // Where its header starts in the archive, in blocks of 512 bytes, when
  // the listing says so (tar -R); kept in an index of format 2.
  uint64_t block = 0;
  bool operator==(const Member&) const = default;
};
std::optional<Member> ParseListingLine(std::string_view line);
// tar -R puts "block N: " before every line it prints; this takes it off.
std::string_view WithoutBlockNumber(std::string_view line, uint64_t* block = nullptr);
inline bool IsDirectory(const Member& m) { return m.type == 'd'; }
// The type of a member tar complained about while writing it: it may be
// in the archive or not.
inline constexpr char kUncertain = '?';

// The member list written by a back-up against the archive's own listing.
// Directories are matched by name only (tar keeps a directory's contents
// list in its size field, which differs between writing and listing).
// Members of the type kUncertain may be there or not. Returns one line per
// fault: a member missing, shortened or changed in size, and members the
// back-up did not write.
std::vector<std::string> CheckMembers(const std::vector<Member>& written,
                                      const std::vector<Member>& listed);

// A warning of tar about a file it could not back up: permission denied,
// vanished, changed while read, shrank, read errors. Gives the file's name
// as tar wrote it (relative to the drive's directory, unquoted); nothing
// for any other line.
std::optional<std::string> SkippedFile(std::string_view stderrLine);
// The drive-rooted path of a skipped member: "./a/b" in "/srv" is "/srv/a/b".
std::string JoinDrivePath(const std::string& dir, const std::string& member);

// mt -f DEV status, as mt-st prints it.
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

// How a cartridge's archives are kept: as tar wrote them, or cut into zstd
// frames (directory cartridges only; tape drives compress in hardware).
enum class Compression { None, Zstd };
// "none", "zstd"; nothing for any other word.
std::optional<Compression> ParseCompression(std::string_view word);
std::string CompressionName(Compression c);
// What the compressed bytes are of the tar stream's: "47%" ("-" for none).
std::string CompressionRatio(uint64_t compressedBytes, uint64_t tarBytes);

// The label a cartridge carries.
struct Label {
  int set = 0;          // 1 to 8
  std::string id;       // random, fixed when the cartridge is first labelled
  std::string created;  // date and time of the labelling
  // Of the archives written from now on; a label without the line is of a
  // cartridge made before compression, which stays uncompressed.
  Compression compression = Compression::None;
  // A tape device's cartridge: the drive's block size it is written with
  // (MTSETBLK), 0 for variable records (each a tar record of 64 KiB).
  std::optional<uint32_t> blockSize = std::nullopt;
};
std::string FormatLabel(const Label& label);
std::optional<Label> ParseLabel(std::string_view text);
// "Set #3", or "Modified Files" for set 8.
std::string SetName(int set);

// The full back-up a modified back-up builds on.
struct BaseRecord {
  int set = 0;
  std::string cartridge;    // its name
  std::string cartridgeId;  // the label's id
  int archive = 0;          // 0: not known (a tape device)
  std::string date;
  bool operator==(const BaseRecord&) const = default;
};
std::string FormatBase(const BaseRecord& base);
std::optional<BaseRecord> ParseBase(std::string_view text);
// "the full back-up of 2026-12-22 14:05:09 (Set #1, cartridge monday, archive 2)"
std::string DescribeBase(const BaseRecord& base);

// What a back-up wrote, kept beside its archive.
struct Index {
  char drive = 'C';
  std::string dir;        // the drive's directory when it was backed up
  bool modified = false;  // modified files only
  int set = 0;
  std::string date;       // "2026-12-22 14:05:09"
  uint64_t bytes = 0;     // archive bytes
  uint64_t files = 0;     // members that are not directories
  bool complete = true;   // false: the back-up was ended early
  std::optional<BaseRecord> base;  // of a modified back-up
  std::vector<Member> members;
};
// The name of a member as it is on disk: tar's escapes undone and, for a
// link, the " -> target" or " link to target" after it dropped.
std::string MemberPath(const Member& m);
std::string FormatIndex(const Index& index);
std::optional<Index> ParseIndex(std::string_view text);

// The parts of an index, for writing and reading it a member at a time.
// Format 2 keeps each member's block; format 1 (no "format" line) did not.
// Format 3, the list file of a directory cartridge, has format 2's member
// lines in compressed frames after a table of them (member_frames.h); the
// index of a tape, written whole, stays in format 2.
inline constexpr int kIndexFormat = 2;
inline constexpr int kFramedIndexFormat = 3;
// How a member list is written: in frames (format 3), for a list that is
// read from a file by parts, or in plain lines (format 2), for one that is
// only ever read whole (a tape's).
enum class ListLayout { Frames, Lines };
// Where the frames of a format 3 list are: how many, and the length of
// their table, which follows the header.
struct FramedList {
  uint64_t frames = 0;
  uint64_t tableBytes = 0;
  bool operator==(const FramedList&) const = default;
};
// Everything before the members, "members N" last; in format 3 when framed
// is given.
std::string FormatIndexHeader(const Index& header, uint64_t memberCount,
                              const std::optional<FramedList>& framed = std::nullopt);
std::string FormatIndexMember(const Member& m);  // one line, with its end
inline constexpr std::string_view kIndexEnd = "end";
struct IndexHead {
  Index header;  // members empty
  uint64_t count = 0;
  int format = 1;
  std::optional<FramedList> framed;  // always in format 3, never before
};
// From an index's lines, starting at its first: the header, and in next
// the line of its first member; nothing when the header is damaged.
std::optional<IndexHead> ParseIndexHead(const std::vector<std::string_view>& lines, size_t& next);
std::optional<Member> ParseIndexMember(std::string_view line, int format);

// Argument vectors, argv[0] first.
inline constexpr int kBlockingFactor = 128;  // 64 KiB records, also on tape
struct CreateArgs {
  std::string archive;   // -f
  std::string dir;       // -C
  std::string snapshot;  // --listed-incremental
  std::vector<std::string> excludes;  // relative to dir, "./x"
};
std::vector<std::string> TarCreate(const CreateArgs& a);
std::vector<std::string> TarList(const std::string& archive);
std::vector<std::string> TarCompare(const std::string& archive, const std::string& dir);
// incremental: apply the directory records of a modified back-up, so that
// what was renamed or deleted before it is so again.
// owners: the owners and modes the archive holds (tar's default as root);
// else the user's own and the umask's.
std::vector<std::string> TarExtract(const std::string& archive, const std::string& dir,
                                    const std::vector<std::string>& members, bool incremental = false,
                                    bool owners = true);
// One member written to standard output (the label and index files on tape).
std::vector<std::string> TarExtractToStdout(const std::string& archive, const std::string& member);
std::vector<std::string> TarCreateFrom(const std::string& archive, const std::string& dir,
                                       const std::string& member);
// mt -f device op [count]
std::vector<std::string> Mt(const std::string& device, const std::string& op, int count = -1);

// "C", "c", "C:" -> 'C'.
std::optional<char> ParseDriveLetter(std::string_view s);
// "1" to "8" -> 1 to 8.
std::optional<int> ParseSetNumber(std::string_view s);

}  // namespace zobtape
