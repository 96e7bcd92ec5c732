/*
 * Turns the program's words into one command's run and its exit status. Main splits the first word
 * from the rest and hands both to Dispatch, which answers help and version itself and passes the
 * other words on to the command named. A command's return value becomes the exit status unchanged,
 * while an exception that leaves it is caught in Main, printed on standard error and mapped to a
 * status. No state is kept here between calls.
 */
#include "tape/cmd/app.h"

#include <iostream>

#include "tape/cmd/command_line.h"
#include "tape/cmd/commands.h"
#include "tape/format/error.h"
#include "tape/cmd/report.h"
#include "tape/format/tar_names.h"

namespace zobtape {
namespace {

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// Help asked for anywhere among a command's options, before a "--" (after
// it every word is a file's name).
bool AsksForHelp(const std::vector<std::string>& rest) {
  // With "restore -- --help" the loop stops at "--", so --help stays a file to restore; with
  // "restore --help -- x" it is found first and the usage is shown.
  for (const std::string& arg : rest) {
    if (arg == "--") return false;
    if (IsHelp(arg)) return true;
  }
  return false;
}

int Dispatch(const std::string& cmd, const std::vector<std::string>& rest) {
  // Tested before any command runs, so "backup C 1 --help" prints the usage and touches no drive.
  // The bare word "help" counts only as the command: in "list help" it goes on to List as an
  // argument.
  if (IsHelp(cmd) || cmd == "help" || AsksForHelp(rest)) {
    std::cout << UsageText();
    return kExitDone;
  }
  if (cmd == "--version") {
    std::cout << "zob-tape " << Version() << "\n";
    return kExitDone;
  }
  if (cmd == "check") {
    // The test for empty also guards rest[0], which the message quotes.
    if (!rest.empty()) throw BadInput("check takes no arguments: " + rest[0]);
    return Check();
  }
  // ParseBackup runs before Backup is entered, so a BadInput it throws goes to Main and no back-up
  // screen is drawn. Backup turns a TapeError from its run into an exit status itself, so that one
  // does not reach Main.
  if (cmd == "backup") return Backup(ParseBackup(rest));
  if (cmd == "verify") return Verify(rest);
  if (cmd == "list") return List(rest);
  if (cmd == "restore") return Restore(rest);
  if (cmd == "label") return LabelCommand(rest);
  if (cmd == "status") return Status(rest);
  if (cmd == "insert") return Insert(rest);
  if (cmd == "eject") return Eject(rest);
  throw BadInput("unknown command: " + cmd + " (zob-tape --help lists them)");
}

}  // namespace

std::string UsageText() {
  return "Usage: zob-tape COMMAND [ARGUMENTS]\n"
         "Backs drives up with GNU tar onto the tape drive named by TAPE: a tape device\n"
         "(such as /dev/nst0, or host:/dev/nst0 on another machine) or a drive directory\n"
         "of cartridges (default $HOME/.local/share/zob-tape/drive, for root\n"
         "/var/lib/zob-tape/drive). Drive letters name directories through\n"
         "ZOB_DRIVE_C=/dir (or ssh://[user@]host[:port]/dir on another machine) and so\n"
         "on, as zob sets them.\n"
         "\n"
         "Run by zob (lines of a ZOB.CMD section):\n"
         "  check                             is a cartridge in the drive? (starts a run)\n"
         "  backup [--append] [--modified] DRIVE SET\n"
         "                                    back DRIVE up to tape set SET (1 to 8)\n"
         "  verify DRIVE                      check the drive's archives against their record,\n"
         "                                    then compare them with the disk\n"
         "\n"
         "Run by you, to see what a cartridge holds and bring files back:\n"
         "  list [--all [--drive D]] [N]      the archives on the cartridge, or archive N's files;\n"
         "                                    --all: the files of each drive's latest back-up\n"
         "                                    with the full one it builds on, each with the\n"
         "                                    archive it comes from\n"
         "  restore [--force] [--remove-unlisted] [--keep-owners] [--devices]\n"
         "          [--drive D] [--archive N] [--to DIR] [--] [FILE...]\n"
         "                                    bring back the latest back-up of each drive and\n"
         "                                    check that all of it is there\n"
         "\n"
         "Run by you, to look after the drive and its cartridges:\n"
         "  insert NAME                       put cartridge NAME into the drive (a new one is\n"
         "                                    created blank)\n"
         "  eject                             take the cartridge out\n"
         "  label SET [--compression=none|zstd] [--capacity SIZE]\n"
         "                                    relabel the cartridge in the drive for SET; new\n"
         "                                    cartridges of a drive directory are compressed;\n"
         "                                    a back-up that fills SIZE of a directory\n"
         "                                    cartridge goes on on the next of its set\n"
         "  status                            the drive and its cartridges\n"
         "\n"
         "  --help, --version\n";
}

int Main(const std::vector<std::string>& args) {
  // Dispatch below needs a first word: args[0] and begin() + 1 are valid only when there is one.
  // The usage goes to standard error here, as this is a mistake and not a request for help.
  if (args.empty()) {
    std::cerr << "zob-tape: no command given\n" << UsageText();
    return kExitBadInput;
  }
  try {
    return Dispatch(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
  } catch (const BadInput& bad) {
    // The message can repeat words of the command line, such as an unknown command, so it passes
    // through Printable too.
    std::cerr << "zob-tape: " << Printable(bad.what()) << "\n";
    return kExitBadInput;
  } catch (const TapeError& e) {
    // Messages may carry names from the cartridge.
    std::cerr << "zob-tape: " << Printable(e.what()) << "\n";
    return kExitEarly;
  } catch (const std::exception& e) {
    // Clauses are tried from the top, so this general one stays last; placed first, it would take
    // every exception derived from std::exception and hide the separate status for bad input.
    std::cerr << "zob-tape: " << Printable(e.what()) << "\n";
    return kExitEarly;
  }
}

}  // namespace zobtape
