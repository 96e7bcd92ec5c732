// The names a restore is asked for, matched against the members of an
// archive as they stream past: a name selects the member itself (by its
// name as list shows it, or by its path) and, for a directory, all below
// it. Pure: no I/O.
#pragma once
#include <optional>
#include <string>

#include "tape/format/listing.h"

namespace zobtape {

struct AskedName {
  std::string name;     // as given
  std::string path;     // its bytes (tar's escapes undone), without a trailing slash
  std::string literal;  // the name as given taken as the bytes themselves, the same way
  std::string below;    // path and a slash: what starts the members below it
  bool found = false;
  std::string tarName;  // what tar is given for it
  // Of a hard link: the member that holds its data, which tar is given
  // with it (and which is not put in place unless asked for itself).
  std::string dataFrom;
  std::optional<Member> only;  // the one member it selects, when that is no directory
};

AskedName Asking(const std::string& name);

// "./a//" -> "./a"; "./" stays.
std::string WithoutTrailingSlashes(std::string path);

// memberPath: MemberPath(m) without its trailing slashes. A link's line
// that reads more than one way is selected by any of its readings.
bool Selects(const AskedName& a, const Member& m, const std::string& memberPath);

// Notes the first member a name selects: a file is all it selects (nothing
// is below a file), a directory is followed by what it holds.
void NoteFound(AskedName& a, const Member& m, const std::string& memberPath);

}  // namespace zobtape
