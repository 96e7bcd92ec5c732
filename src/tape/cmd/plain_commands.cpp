// The commands that print plain lines: list, label, status, insert, eject.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "tape/cmd/command_line.h"
#include "tape/cmd/commands.h"
#include "tape/format/error.h"
#include "tape/io/index_file.h"
#include "tape/medium/lock.h"
#include "tape/medium/medium.h"
#include "tape/cmd/report.h"
#include "tape/format/base_record.h"
#include "tape/format/figures.h"
#include "tape/format/index.h"
#include "tape/format/label.h"
#include "tape/format/listing.h"
#include "tape/format/tar_names.h"

namespace zobtape {
namespace {

// What a cartridge without a label that can be read is: blank, or damaged.
const char* NoLabel(Medium& medium) {
  // Reached where ReadLabel gave nothing, so LabelDamaged only has to tell an unreadable label
  // from one that was never written.
  return medium.LabelDamaged()
             ? "damaged label (it cannot be read; relabel it on purpose with zob-tape label)"
             : "blank (no label)";
}

DriveSpec Drive() { return ResolveDrive(); }

// Turns the medium's own reason for not being ready into a TapeError, so callers get a medium they
// can use at once. List asks for Read and LabelCommand for Write, both with the DriveLock already
// held. Status does not come through here, since an empty drive is something it reports and not an
// error.
std::unique_ptr<Medium> Ready(const DriveSpec& drive, Access access) {
  auto medium = OpenMedium(drive);
  if (auto why = medium->WhyNotReady(access)) throw TapeError("no tape: " + *why);
  return medium;
}

// Insert and Eject start here, before they take the lock: a tape device is refused as bad input,
// and a path that cannot be found ends with the command that would create it.
DriveSpec DirectoryDrive() {
  DriveSpec d = Drive();
  if (d.kind != DriveSpec::Directory)
    throw BadInput("TAPE=" + d.path + " is a tape device: load and unload cartridges by hand");
  struct stat st {};
  if (::stat(d.path.c_str(), &st) != 0)
    throw TapeError("the drive directory " + d.path + " does not exist (create it first: mkdir -p " + d.path +
                    ")");
  return d;
}

// What a cartridge's label says about compression, for list and status.
std::string CompressionOfLabel(const Label& label) {
  return label.compression == Compression::Zstd ? "compressed (zstd)" : "uncompressed";
}

// Of one archive: nothing for an uncompressed one.
std::string CompressionOfArchive(const Entry& e) {
  // Without a record nothing is known of the compression, so the archive is listed with no remark,
  // like an uncompressed one.
  if (!e.record || e.record->compression == Compression::None) return {};
  std::string out = "  (" + CompressionName(e.record->compression);
  // The ratio needs both the digest's byte count and a tarBytes other than zero; when either is
  // lacking, only the name of the compression is shown.
  if (e.record->digest && e.record->tarBytes)
    out += ", " + CompressionRatio(e.record->digest->bytes, e.record->tarBytes) + " of " +
           WithCommas(e.record->tarBytes) + " bytes";
  return out + ")";
}

// Of a back-up that spans cartridges: the cartridges a member starts and
// ends on, "  (on monday)" or "  (on monday to tuesday)".
std::string CartridgesOfMember(const Index& x, const Member& m) {
  // With fewer than two parts the whole archive is on one cartridge, and the listing stays free of
  // remarks.
  if (x.parts.size() < 2) return {};
  constexpr uint64_t kBlock = 512;
  // The range covers the member's 512-byte header and its data rounded up to whole blocks. A
  // member at block 10 with 1000 bytes runs from 5120 to 5120 + 512 + 1024 = 6656; an empty one
  // takes the header's 512 bytes only.
  const uint64_t from = m.block * kBlock, to = from + kBlock + (m.size + kBlock - 1) / kBlock * kBlock;
  const std::vector<ArchivePart> on = PartsHolding(x.parts, from, to);
  if (on.empty()) return {};
  return "  (on " + Printable(on.front().cartridge) +
         (on.size() > 1 ? " to " + Printable(on.back().cartridge) : std::string()) + ")";
}

std::string CartridgesOfArchive(const Index& x) {
  std::string names;
  for (const ArchivePart& p : x.parts) names += (names.empty() ? "" : ", ") + Printable(p.cartridge);
  return names;
}

// The checks go from the most telling reason to the least: a later part of a spanning back-up is
// turned away with a pointer to the cartridge that lists its members, before the general message
// about an unreadable list can hide that.
void PrintMembers(const Entry& e, const std::string& asked) {
  if (e.archiveMissing) throw TapeError("archive " + asked + " is missing from the cartridge");
  if (e.record && e.record->part > 1)
    throw TapeError("archive " + asked + " is part " + std::to_string(e.record->part) +
                    " of a back-up that begins on another cartridge of the set, which lists its members");
  if (!e.index) throw TapeError("archive " + asked + " has no readable list of members");
  const Index& x = *e.index;
  std::string damage;
  // Members are printed as they are read, so with a damaged list the ones before the damage are
  // already out when the error is thrown.
  const bool whole = ForEachMember(
      e,
      [&x](const Member& m) {
        std::printf("%c %15s  %s%s\n", m.type, WithCommas(m.size).c_str(), Printable(m.name).c_str(),
                    CartridgesOfMember(x, m).c_str());
        // Returning true asks for the next member; this listing never stops early by itself.
        return true;
      },
      &damage);
  if (!whole)
    throw TapeError("the list of members of archive " + asked + " is damaged" + DamageNote(damage) +
                    ": it ends here");
}

void PrintEntry(const Entry& e) {
  // A later part is described from its catalogue record alone, and this comes before the test for
  // an index so that it is not reported as an unreadable list.
  if (e.record && e.record->part > 1) {
    const CatalogueEntry& r = *e.record;
    std::printf(
        "%3d  %c:     %-8s  %-19s  part %d of a back-up that begins on another cartridge of the set\n",
        e.number, r.drive, r.modified ? "modified" : "full", Printable(r.date).c_str(), r.part);
    return;
  }
  if (!e.index) {
    std::printf("%3d  (no readable list of members)%s\n", e.number,
                e.archiveMissing ? "  (archive missing)" : "");
    return;
  }
  const Index& x = *e.index;
  std::printf("%3d  %c:     %-8s  %-19s  %10s  %15s  %s%s%s\n", e.number, x.drive,
              x.modified ? "modified" : "full", Printable(x.date).c_str(), WithCommas(x.files).c_str(),
              WithCommas(x.bytes).c_str(), Printable(x.dir).c_str(), x.complete ? "" : "  (ended early)",
              e.archiveMissing ? "  (archive missing)" : "");
  if (x.base) std::printf("     builds on %s\n", Printable(DescribeBase(*x.base)).c_str());
  if (x.parts.size() > 1)
    std::printf("     goes on on other cartridges: %zu parts, on %s\n", x.parts.size(),
                CartridgesOfArchive(x).c_str());
}

}  // namespace

int List(const std::vector<std::string>& operands) {
  // One operand starting with "--", wherever it stands, hands the whole command to ListTree,
  // before a drive is resolved or locked here.
  for (const auto& o : operands)
    if (o.starts_with("--")) return ListTree(operands);
  // Parsed before the drive is touched, so a bad number fails without waiting on the lock or the
  // tape. The value is used further down only when there is exactly one operand.
  const uint64_t n = ParseListNumber(operands);
  DriveSpec drive = Drive();
  // Declared before medium, so it is destroyed after it: the medium is closed while the drive is
  // still held.
  DriveLock lock(drive);
  auto medium = Ready(drive, Access::Read);
  auto label = medium->ReadLabel();
  Contents c = medium->ReadContents();
  // The strings put together inside the call last until the whole printf expression ends, which
  // keeps their c_str() pointers valid. Moving one into a pointer variable first would leave it
  // dangling.
  std::printf("Cartridge %s: %s\n", medium->CartridgeName().c_str(),
              label
                  ? (SetName(label->set) + ", labelled " + Printable(label->created) +
                     (drive.kind == DriveSpec::Directory ? ", " + CompressionOfLabel(*label) : std::string()))
                        .c_str()
                  : NoLabel(*medium));
  if (c.catalogueDamaged)
    std::printf("The catalogue is damaged: the archives are listed from their files.\n");
  // The number is compared with each entry's own number and is not a position in the list. This
  // comes before the test for an empty cartridge, so asking for an archive there is bad input and
  // not "No archives."
  if (operands.size() == 1) {
    for (const auto& e : c.entries)
      if (static_cast<uint64_t>(e.number) == n) {
        PrintMembers(e, operands[0]);
        return kExitDone;
      }
    throw BadInput("no archive " + operands[0] + " on this cartridge");
  }
  if (c.entries.empty()) {
    std::printf("No archives.\n");
    return kExitDone;
  }
  std::printf("  #  Drive  Kind      Date                     Files            Bytes  Directory\n");
  for (const auto& e : c.entries) {
    PrintEntry(e);
    if (std::string z = CompressionOfArchive(e); !z.empty()) std::printf("     compressed%s\n", z.c_str());
  }
  return kExitDone;
}

int LabelCommand(const std::vector<std::string>& operands) {
  const LabelRequest rq = ParseLabelRequest(operands);
  DriveSpec drive = Drive();
  DriveLock lock(drive);
  auto medium = Ready(drive, Access::Write);
  // Read before WriteLabel replaces it: the id, the compression and the capacity may all be
  // carried over from it.
  auto old = medium->ReadLabel();
  // A relabelled cartridge keeps its compression unless another is asked
  // for (on the command line or in the environment).
  std::optional<Compression> asked = rq.compression;
  // The command line comes first, then the environment, then the old label. The variable merely
  // being set, even to nothing, keeps the old label's compression from being used.
  if (!asked && old && !std::getenv("ZOB_TAPE_COMPRESSION")) asked = old->compression;
  // The id outlives a relabelling because back-ups refer to their base by it: restore accepts a
  // cartridge only when its label's id equals the recorded cartridgeId. With no old label to read,
  // a new random id is made.
  Label label{rq.set, old ? old->id : RandomId(), NowText(), CompressionOfNewLabel(drive, asked)};
  // A tape ends where its medium does; a directory cartridge where its
  // label says, kept through a relabelling unless another is asked for.
  if (rq.capacity && drive.kind == DriveSpec::Device)
    throw BadInput("--capacity is for directory cartridges: a tape ends where its medium does");
  label.capacity = rq.capacity ? rq.capacity : old ? old->capacity : std::nullopt;
  medium->WriteLabel(label);
  // The capacity is shown in units of 1048576 bytes, rounded down: 3,000,000 bytes read as 2 MB.
  std::printf("Cartridge %s is now labelled for %s%s, %s%s.\n", medium->CartridgeName().c_str(),
              SetName(rq.set).c_str(), old ? (" (it was " + SetName(old->set) + ")").c_str() : "",
              CompressionOfLabel(label).c_str(),
              label.capacity ? (", capacity " + WithCommas(*label.capacity / 1048576) + " MB").c_str() : "");
  return kExitDone;
}

namespace {

// An unfinished archive in the drive: one a back-up may be writing now (a
// command holds the drive), or one left by a back-up that ended first.
void PrintLeftover(const DriveSpec& drive, const std::string& leftover) {
  bool inUse = false;
  try {
    // Taking the lock is the test: a TapeError means that the drive is held. The probe is released
    // at the end of the try block, so status keeps the drive no longer than the question takes.
    DriveLock probe(drive);
  } catch (const TapeError&) {
    inUse = true;
  }
  if (inUse)
    std::printf("Being written by the command that holds the drive: %s\n", leftover.c_str());
  else
    std::printf("Left by a back-up that did not finish: %s (the next back-up removes it)\n",
                leftover.c_str());
}

// The cartridge in the drive: its name and set, and what the drive says of it.
void PrintCartridgeInDrive(const DriveSpec& drive, Medium& medium) {
  auto label = medium.ReadLabel();
  std::printf("In the drive: %s, %s\n", medium.CartridgeName().c_str(),
              label
                  ? (SetName(label->set) +
                     (drive.kind == DriveSpec::Directory ? ", " + CompressionOfLabel(*label) : std::string()))
                        .c_str()
                  : NoLabel(medium));
  // A label without a block size and one that records 0 both read as variable; 512 would read as
  // "512 bytes".
  if (drive.kind == DriveSpec::Device && label)
    std::printf("Block size: %s\n", label->blockSize.value_or(0) == 0
                                        ? "variable (records of 64 KiB)"
                                        : (std::to_string(*label->blockSize) + " bytes").c_str());
  if (auto soft = medium.SoftErrors())
    std::printf("Errors the drive recovered from since its last report: %ld\n", *soft);
  if (auto leftover = medium.Leftover()) PrintLeftover(drive, *leftover);
}

// Each cartridge of a drive directory, with what its label says.
void PrintCartridges(const DriveSpec& drive) {
  auto names = CartridgeNames(drive.path);
  std::printf("Cartridges:%s\n", names.empty() ? " none" : "");
  for (const auto& n : names) {
    // The label files are read straight from the directory, without opening a medium, so
    // cartridges that are not in the drive are described too.
    auto text = ReadFile(drive.path + "/cartridges/" + n + "/label");
    auto label = text ? ParseLabel(*text) : std::nullopt;
    // No text at all counts as blank, while text that ParseLabel rejects counts as damaged.
    std::string says = label  ? SetName(label->set) + ", " + CompressionOfLabel(*label)
                       : text ? "damaged label"
                              : "blank";
    // The place is told from the second cartridge on; a first or single one gets no remark.
    if (label && label->place > 1) says += ", cartridge " + std::to_string(label->place) + " of the set";
    if (label && label->capacity) says += ", capacity " + WithCommas(*label->capacity / 1048576) + " MB";
    std::printf("  %-24s %s\n", n.c_str(), says.c_str());
  }
}

}  // namespace

// Holds no lock for the length of the command, so it can answer while a back-up has the drive. An
// empty drive still ends with kExitDone, and a drive directory still gets its cartridges listed.
int Status(const std::vector<std::string>& operands) {
  if (!operands.empty()) throw BadInput("status takes no arguments: " + operands[0]);
  DriveSpec drive = Drive();
  std::printf("Tape drive: %s (%s)\n", drive.path.c_str(),
              drive.kind == DriveSpec::Device ? "tape device" : "drive directory");
  auto medium = OpenMedium(drive);
  if (auto why = medium->WhyNotReady(Access::Read))
    std::printf("No tape: %s\n", why->c_str());
  else
    PrintCartridgeInDrive(drive, *medium);
  if (drive.kind == DriveSpec::Directory) PrintCartridges(drive);
  return kExitDone;
}

int Insert(const std::vector<std::string>& operands) {
  if (operands.size() != 1) throw BadInput("insert takes a cartridge name");
  DriveSpec d = DirectoryDrive();
  DriveLock lock(d);
  // Another cartridge in the middle of a run is still that run: the next
  // back-up onto a cartridge written earlier in it follows what it wrote.
  InsertCartridge(d.path, operands[0]);
  std::printf("Cartridge %s is in the drive %s.\n", operands[0].c_str(), d.path.c_str());
  return kExitDone;
}

int Eject(const std::vector<std::string>& operands) {
  if (!operands.empty()) throw BadInput("eject takes no arguments: " + operands[0]);
  DriveSpec d = DirectoryDrive();
  DriveLock lock(d);
  EjectCartridge(d.path);
  // Reached only when EjectCartridge did not throw, and with the drive still locked. Insert leaves
  // this call out on purpose.
  StartRun(d);
  std::printf("The drive %s is empty.\n", d.path.c_str());
  return kExitDone;
}

}  // namespace zobtape
