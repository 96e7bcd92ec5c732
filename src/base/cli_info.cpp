// The texts of zob --help and zob --version.
#include "base/cli_info.h"

#include "base/version.h"

namespace zob {

std::string VersionText() { return std::string(kProductName) + " " + kVersion + "\n"; }

// The text is two raw strings with the product name joined between them. Everything inside them is
// printed as it stands, indentation included, and a closing parenthesis directly followed by a
// double quote would end the string early. The "see below" under ZOB.CMD fits only when the text
// of CommandFileHelp is printed after this one.
std::string UsageText() {
  return R"(Usage: zob [#] [/A] [/Dxy] [/M] [/Nxy] [/T] [/? | /H]
       zob --unattended [--timeout D] [--log FILE] [switches]
       zob --help | --version

)" + std::string(kProductName) +
         R"(, a full-screen back-up manager: it runs the tape program named in
ZOB.CMD once per drive, rotates through the numbered tape sets and verifies
one set in rotation.

Switches (either case; no blanks needed between them):
  #      number of tape sets, 1 to 7 (must be the first item)
  /A     append to the end of the tape instead of overwriting it
  /Dxy   back up drives x through y only
  /M     modified files only, to the Modified Files tape
  /Nxy   no disk statistics; back up drives x through y only
  /T     user-controlled: choose and record the set, run no tape program
  /? /H  show the switches on the screen
  --help     this text
  --version  the name and version

Unattended runs (cron, a systemd timer):
  --unattended   the run Go would start, with nobody there: no screen, no
                 keys, no terminal needed; a plain-text report on standard
                 output. The set-up's schedule decides the kind of back-up:
                 daily, a full back-up every run; weekly (monthly), a full
                 back-up on the first run from Monday (the 1st), then modified
                 files appended to that set's tape, recorded on that set and
                 named by the exit code. /M, /A or /T override the schedule.
  --timeout D    the longest one tape program command may run (90s, 30m, 6h;
                 default 6h); then it is ended and its drive counts as
                 cancelled
  --log FILE     add the report to FILE as well
  For cron:  0 2 * * *  cd /srv/backup && zob --unattended --log zob.log /NCD
  systemd:   systemctl enable --now zob-backup.timer (see zob(1))

Files in the current directory:
  ZOB.CMD     the tape programs' command lines (TAPESW sections); when the
              current directory has none, see below
  LastArc.dt  the history of the tape sets (created when missing)
  fkey.lst    function-key hints (optional)
  ZOB.DRV     the drive map (optional): one drive a line, for example
                D: /home
              lines beginning with "*" are comments. Without a map C: is "/"
              and D:, E:, ... are the other mounted local file systems.
The set-up (tape program, tape type, number of sets, schedule) is kept inside
the zob executable itself.

Environment:
  ZOB_DRIVES    the drive-map file to use instead of ./ZOB.DRV
  ZOB_QUIET=1   no window pacing and no tones
  ZOB_UNATTENDED=1  set by zob for the programs of an unattended run
  ZOB_NO_MOUSE=1  do not use the mouse
  NO_COLOR      the monochrome colour scheme

Exit codes:
  1-8    the tape set written (8 is the Modified Files tape)
  0      a run that failed (no tape, cancelled, nothing to back up)
  99     help screen, command-line error, cancel, or another zob running
         in this folder (zob takes a lock on its folder)
  128+n  ended by signal n
)";
}

// Lists the places, names the file in use, then gives advice on a file of the user's own. The list
// comes from CommandFileCandidates, which FindCommandFile also walks, so the order shown is the
// order tried.
std::string CommandFileHelp(const CommandFilePlaces& places, const std::optional<std::string>& inUse) {
  std::string out = "\nZOB.CMD is looked for in this order:\n";
  for (const std::string& path : CommandFileCandidates(places)) {
    // A bare name gets "./" so that it reads as a place: ZOB.CMD is shown as ./ZOB.CMD.
    out += "  " + (path.find('/') == std::string::npos ? "./" + path : path);
    if (path == places.installed) out += "  (installed with zob; runs zob-tape)";
    out += "\n";
  }
  out += "In use now: ";
  out += inUse ? *inUse : "none (Go would end in \"File Error\")";
  out += "\n";
  // Empty when neither XDG_CONFIG_HOME nor HOME gives a folder; then neither piece of advice below
  // is printed.
  const std::string user = UserCommandFile(places);
  // An inUse without a value never equals user, so having no file at all leads to the advice on
  // making one.
  if (!user.empty() && inUse == user) {
    out += "That is your own: edit it to change the tape programs.\n";
  } else if (!user.empty()) {
    // A user path that is not empty always holds a slash, so rfind finds one: with HOME=/home/x
    // and no XDG_CONFIG_HOME, the folder is /home/x/.config/zob. When the current folder's file is
    // in use, the copy command below names it as plain ZOB.CMD and so works only from this folder.
    const std::string folder = user.substr(0, user.rfind('/'));
    out += "To make your own, copy one there and edit the copy:\n  mkdir -p " + folder + " && cp " +
           (inUse ? *inUse : places.installed) + " " + user + "\n";
  }
  return out;
}

}  // namespace zob
