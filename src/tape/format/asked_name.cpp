#include "tape/format/asked_name.h"
#include "tape/format/tar_names.h"
#include "tape/format/listing.h"

namespace zobtape {

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 2 && path.back() == '/') path.pop_back();
  return path;
}

AskedName Asking(const std::string& name) {
  AskedName a;
  a.name = name;
  a.path = WithoutTrailingSlashes(UnquoteTarName(name));
  // "./" is kept whole, and all is below it.
  a.below = a.path.ends_with('/') ? a.path : a.path + "/";
  return a;
}

bool Selects(const AskedName& a, const Member& m, const std::string& memberPath) {
  return m.name == a.name || memberPath == a.path || memberPath.starts_with(a.below);
}

void NoteFound(AskedName& a, const Member& m, const std::string& memberPath) {
  a.found = true;
  const bool itself = m.name == a.name || memberPath == a.path;
  if (itself && !IsDirectory(m)) {
    a.only = m;
    // A link as list shows it ("./ln -> target") is given by its own name.
    a.tarName = memberPath;
  } else {
    std::string tarName = UnquoteTarName(a.name);
    if (tarName.size() > 2 && tarName.back() == '/') tarName.pop_back();
    a.tarName = tarName;
  }
}

}  // namespace zobtape
