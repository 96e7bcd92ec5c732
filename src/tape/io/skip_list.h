// SkipList.txt in a drive's folder: the files a back-up could not read,
// one a line in tar's quoting, added to by every back-up that skipped some.
#pragma once
#include <string>
#include <vector>

namespace zobtape {

// The drive's folder may be a user's: a list there is added to only when it
// is zob-tape's own (no link, no FIFO, not another user's file, not beyond
// what a list can be), else a new one takes its place; it is written 0600
// without following a link. Throws TapeError.
void AddToSkipList(const std::string& dir, const std::vector<std::string>& skipped);

}  // namespace zobtape
