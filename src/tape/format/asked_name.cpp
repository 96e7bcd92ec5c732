#include "tape/format/asked_name.h"
#include "tape/format/tar_names.h"
#include "tape/format/listing.h"

#include "tape/format/link_name.h"

namespace zobtape {

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 2 && path.back() == '/') path.pop_back();
  return path;
}

AskedName Asking(const std::string& name) {
  AskedName a;
  a.name = name;
  a.path = WithoutTrailingSlashes(UnquoteTarName(name));
  a.literal = WithoutTrailingSlashes(name);
  // "./" is kept whole, and all is below it.
  a.below = a.path.ends_with('/') ? a.path : a.path + "/";
  return a;
}

namespace {

bool Names(const AskedName& a, const std::string& path) { return path == a.path || path == a.literal; }

// The readings of a link's line beyond the one MemberPath gives.
bool HasOtherReadings(const Member& m) {
  return (m.type == 'l' && m.name.find(" -> ") != m.name.rfind(" -> ")) ||
         (m.type == 'h' && m.name.find(" link to ") != m.name.rfind(" link to "));
}

}  // namespace

bool Selects(const AskedName& a, const Member& m, const std::string& memberPath) {
  if (m.name == a.name || Names(a, memberPath) || memberPath.starts_with(a.below)) return true;
  if (!HasOtherReadings(m)) return false;
  for (const LinkReading& r : LinkReadings(m))
    if (Names(a, r.path) || r.path.starts_with(a.below)) return true;
  return false;
}

void NoteFound(AskedName& a, const Member& m, const std::string& memberPath) {
  a.found = true;
  // The reading of a link's line that the name asked for is, the first
  // one when the line itself was given.
  std::optional<LinkReading> itself;
  for (LinkReading& r : LinkReadings(m))
    if (m.name == a.name || Names(a, WithoutTrailingSlashes(r.path))) {
      itself = std::move(r);
      break;
    }
  if (!itself && Names(a, memberPath)) itself = LinkReading{memberPath, {}};
  if (itself && !IsDirectory(m)) {
    a.only = m;
    // A link as list shows it ("./ln -> target") is given by its own name.
    a.tarName = itself->path;
    if (m.type == 'h') a.dataFrom = WithoutTrailingSlashes(itself->target);
  } else {
    std::string tarName = UnquoteTarName(a.name);
    if (tarName.size() > 2 && tarName.back() == '/') tarName.pop_back();
    a.tarName = tarName;
  }
}

}  // namespace zobtape
