// A drive whose folder is on another machine (ZOB_DRIVE_<letter> is
// "ssh://[user@]host[:port]/path"): one ssh connection for the whole
// command, a master of its own (ControlMaster) that every program run
// there goes through, closed at the end. Connecting fails with ssh's own
// words (host down, key refused, host key changed: ssh is told never to
// ask and never to take a host key it does not know).
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/remote_folder.h"
#include "tape/io/process.h"

namespace zobtape {

class RemoteLink {
 public:
  // Connects, and looks there at the folder and tar; with workFolder,
  // makes a private folder there for the files tar works on (mktemp -d),
  // removed at the end. Throws TapeError with what ssh said, or what is
  // wrong there (the folder is not there, no GNU tar).
  RemoteLink(zob::RemoteFolder folder, bool workFolder = false);
  ~RemoteLink();  // closes the connection
  RemoteLink(const RemoteLink&) = delete;
  RemoteLink& operator=(const RemoteLink&) = delete;

  const zob::RemoteFolder& Folder() const { return folder_; }
  // "host" or "user@host", for messages.
  std::string Name() const { return zob::Destination(folder_); }

  // The command line that runs argv on the far side (in the C locale) over
  // this connection.
  std::vector<std::string> Command(const std::vector<std::string>& argv) const;
  // Runs argv there to its end.
  Result Run(const std::vector<std::string>& argv, const ChildIo& io = {}) const;

  const std::string& WorkFolder() const { return workFolder_; }
  // A local file copied there as remotePath (written beside it, then
  // renamed).
  void Put(const std::string& local, const std::string& remotePath) const;
  // The work folder's "snapshot" copied here, into a new file, then renamed
  // over local.
  void TakeSnapshot(const std::string& local);

  // What the local folder holds (its top too), made so in the remote
  // folder by tar there: owners, modes, times, ACLs and extended
  // attributes as they are here; nothing there is removed. With
  // keepFolders, folders that are there keep their own (the local ones
  // only lead to the files sent). Throws TapeError with what went wrong.
  void SendTree(const std::string& localDir, bool keepFolders) const;

  // Why the connection is gone, when it is ("" while it stands).
  std::string Lost();
  // What became of ssh when a command it ran ended with status: the
  // connection lost, ssh killed or failing; "" for the far program's own
  // exit status.
  std::string WhyFailed(int status);

 private:
  void StartMaster(bool workFolder);
  [[noreturn]] void NotConnected();
  [[noreturn]] void Refused(const std::string& line);
  bool AgentLine(std::string& line);
  uint64_t CopyFromAgent(const zob::UniqueFd& fd, uint64_t size, bool& ok);
  void Close();

  zob::RemoteFolder folder_;
  std::string controlDir_, controlPath_;
  std::unique_ptr<Child> master_;
  zob::UniqueFd toAgent_;  // the input of the master's session
  std::string fromAgent_;  // what it wrote, not yet taken
  std::string masterErr_;
  std::string workFolder_;
};

// The remote folder a drive's directory names, if it is one; throws
// BadInput for an ssh:// URL that cannot be used.
std::optional<zob::RemoteFolder> RemoteFolderOf(const std::string& dir);

// argv run with its standard output on descriptor 3 (ChildIo::fd3), for
// ssh bringing the archive that tar writes on the far side.
std::vector<std::string> WithOutputOnFd3(const std::vector<std::string>& argv);

// What ssh says of a command it ran: the far side's errors go to standard
// error beside tar's listing of the members it writes (its archive being
// standard output), one line each: true for a line of the listing.
bool IsListingLine(const std::string& line);

}  // namespace zobtape
