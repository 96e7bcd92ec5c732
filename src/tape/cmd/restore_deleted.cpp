// A modified back-up's folder records laid over the target: folders
// renamed, what was deleted before the back-up removed as far as allowed.
#include "tape/cmd/restore_run.h"

namespace zobtape::restoring {
namespace {

// Removes leaf (below parent, shown as path) without following a link;
// of a folder only what wanted says, and the folder itself once empty.
size_t RemoveBeneath(int parent, const std::string& leaf, const std::string& path,
                     const std::function<bool(const std::string&)>& wanted) {
  struct stat st {};
  if (::fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(parent, leaf.c_str(), 0) == 0 ? 1 : 0;
  size_t removed = 0;
  zob::UniqueFd fd(::openat(parent, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return 0;
  if (DIR* d = ::fdopendir(fd.Get())) {
    (void)fd.Release();  // the stream's now, closed with it
    std::vector<std::string> names;
    while (dirent* de = ::readdir(d)) {
      std::string name = de->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    for (const std::string& name : names)
      if (wanted(path + "/" + name)) removed += RemoveBeneath(::dirfd(d), name, path + "/" + name, wanted);
    ::closedir(d);
  }
  if (::unlinkat(parent, leaf.c_str(), AT_REMOVEDIR) == 0) ++removed;
  return removed;
}

// The names in an open folder.
std::vector<std::string> NamesIn(int folder) {
  std::vector<std::string> names;
  zob::UniqueFd fd(::dup(folder));
  if (!fd) return names;
  DIR* d = ::fdopendir(fd.Get());
  if (!d) return names;
  (void)fd.Release();  // the stream's now, closed with it
  ::rewinddir(d);
  while (dirent* de = ::readdir(d)) {
    std::string name = de->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  return names;
}

}  // namespace

// The folders renamed since the full back-up, renamed in the target too
// (tar's records name them from the top of the drive).
void RestoreRun::ApplyRenames(Beneath& target, const FolderRecords& records) {
  for (const auto& [from, to] : records.renames) {
    auto a = RelativeBeneath(from), b = RelativeBeneath(to);
    if (!a || !b || a->empty() || b->empty()) continue;
    BeneathParent pa = target.Parent(*a, false);
    if (!pa.fd) continue;
    BeneathParent pb = target.Parent(*b, true);
    if (!pb.fd) {
      Problem(to + ": not renamed from " + from + ": " + pb.why);
      continue;
    }
    struct stat st {};
    if (::fstatat(pa.fd.Get(), pa.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
      continue;
    if (::fstatat(pb.fd.Get(), pb.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    target.Forget(*a);
    target.Forget(*b);
    if (::renameat(pa.fd.Get(), pa.leaf.c_str(), pb.fd.Get(), pb.leaf.c_str()) != 0)
      Problem(zob::ErrnoMessage(to + ": not renamed from " + from));
  }
}

// What a folder of the target holds that its record does not: removed
// when the back-ups restored into the target held it (it was deleted
// before this back-up) and the restore is into a folder of its own (--to)
// or --force was given; whatever it is with --remove-unlisted. The rest
// (made since, in no back-up) is kept and named.
void RestoreRun::RemoveDeleted(RestoreStage& stage, const FolderRecords& records, const std::string& target) {
  const std::optional<PathSet> chain = ReadChain(drive_, target);
  const bool allowed = !rq_.to.empty() || rq_.force;
  size_t removed = 0;
  std::vector<std::string> kept, keptDeleted;
  for (const FolderRecord& f : records.folders) {
    auto rel = RelativeBeneath(f.path);
    if (f.unreadable || !rel) continue;
    BeneathParent folder = stage.Target().Folder(*rel, false);
    if (!folder.fd) continue;
    for (const std::string& name : NamesIn(folder.fd.Get())) {
      if (rel->empty() && name == stage.Name()) continue;
      if (Holds(f, name)) continue;
      const std::string path = (rel->empty() ? "./" : "./" + *rel + "/") + name;
      const bool recorded = chain && chain->count(path);
      stage.Target().Forget(rel->empty() ? name : *rel + "/" + name);
      if (rq_.removeUnlisted) {
        removed += RemoveBeneath(folder.fd.Get(), name, path, [](const std::string&) { return true; });
      } else if (recorded && allowed) {
        removed += RemoveBeneath(folder.fd.Get(), name, path,
                                 [&](const std::string& p) { return chain->count(p) > 0; });
      } else {
        (recorded ? keptDeleted : kept).push_back(path);
      }
    }
  }
  if (removed)
    std::printf("Removed %zu file%s deleted before the back-up.\n", removed, removed == 1 ? "" : "s");
  for (const std::string& p : keptDeleted)
    std::printf("Note: kept %s, deleted before the back-up (give --force to remove it from the drive).\n",
                QuoteTarName(p).c_str());
  for (const std::string& p : kept)
    std::printf("Note: kept %s: no back-up restored here holds it.\n", QuoteTarName(p).c_str());
}

}  // namespace zobtape::restoring
