// A drive of another machine: restored here into a stage, then sent there.
#include "tape/cmd/restore_run.h"

namespace fs = std::filesystem;

namespace zobtape::restoring {

// A drive on another machine: the archive restored here first, into a
// private folder of the state folder (as into a folder of its own, but
// with the owners, modes and device files a restore into the drive keeps),
// with every check of a restore; then what that holds is sent to tar on
// the far side. Nothing there is removed: a modified back-up brings its
// files alone, laid over what the folder holds.
void RestoreRun::RestoreToFarSide(char letter, const Entry& e, const std::string& url) {
  const std::string n = "archive " + std::to_string(e.number);
  std::optional<RemoteLink> link;
  try {
    link.emplace(*RemoteFolderOf(url));
  } catch (const std::exception& err) {
    Problem(n + " is not restored: " + err.what());
    return;
  }
  MakeStateFolder(drive_);
  std::string stage = drive_.stateDir + "/far-restore-XXXXXX";
  if (!::mkdtemp(stage.data()))
    throw TapeError(zob::ErrnoMessage("cannot make a folder in " + drive_.stateDir));
  std::printf("Restoring archive %d (drive %c:) onto %s, through %s\n", e.number, letter,
              Printable(url).c_str(), Printable(stage).c_str());
  std::fflush(stdout);
  RestoreRequest rq = rq_;
  rq.drive = letter;
  rq.archive = e.number;
  rq.to = stage;
  rq.keepOwners = rq.devices = true;
  rq.force = true;  // the far side holds what it builds on, not the stage
  RestoreRun here(drive_, medium_, std::move(rq));
  if (exact_) here.ExactNames();
  problems_ += here.Restore();
  try {
    // Names asked for bring their files alone: the folders on their way
    // were made here to hold them, and say nothing of those there.
    link->SendTree(stage, !rq_.names.empty());
  } catch (const TapeError& err) {
    Problem(n + " is not restored on the far side: " + err.what());
  }
  std::error_code ec;
  fs::remove_all(stage, ec);
}

}  // namespace zobtape::restoring
