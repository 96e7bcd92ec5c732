// Running as root, zob takes command lines (run through sh) and the folders
// it backs up from files that must be root's alone: ZOB.CMD, the drive map
// and the user's configuration folder. Another user who can write one of
// them, or the folder it is in, would have root run what they like.
#pragma once
#include <optional>
#include <string>

namespace zob {

// Why root may not trust path: the file, or a folder on the way to it, is
// not root's or may be written by group or others (a sticky folder such as
// /tmp lets nobody replace what is root's in it, and passes). Nothing when
// it may be trusted or is not there.
std::optional<std::string> NotRootsAlone(const std::string& path);

// Running as root: the first of the files zob would take commands or drives
// from that root may not trust, said as zob's refusal; nothing otherwise
// (and always nothing for any other user).
std::optional<std::string> RootRefusal();

}  // namespace zob
