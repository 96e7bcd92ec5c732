#include "tape/io/restore_stage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "tape/format/error.h"
#include "tape/format/listing.h"
#include "tape/format/link_name.h"

namespace fs = std::filesystem;

namespace zobtape {
namespace {

bool Stat(int at, const std::string& leaf, struct stat& st) {
  return ::fstatat(at, leaf.empty() ? "." : leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool AsListed(const Member& m, const struct stat& st) {
  switch (m.type) {
    case 'd': return S_ISDIR(st.st_mode);
    case '-': return S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == m.size;
    case 'l': return S_ISLNK(st.st_mode);
    default: return true;
  }
}

std::string Shown(const std::string& rel) { return "./" + rel; }

bool Earlier(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// Threads that remove the stage's folders at its end.
constexpr size_t kRemovers = 4;

}  // namespace

RestoreStage::RestoreStage(const std::string& target) : target_(target) {
  std::string pattern = target + "/" + kStagePrefix + "XXXXXX";
  if (!::mkdtemp(pattern.data())) throw TapeError(zob::ErrnoMessage("cannot make a folder in " + target));
  path_ = pattern;
  stage_.emplace(path_);
  (void)::clock_gettime(CLOCK_REALTIME, &made_);
}

RestoreStage::~RestoreStage() { Remove(); }

void RestoreStage::Remove() {
  if (!stage_) return;
  // What is left is nearly always the folders tar made, now empty: they
  // go the short way, deepest first, the trees of the stage's own folders
  // shared out among a few threads (a folder's removal waits on the disk's
  // journal more than on the processor); whatever else is there the long
  // way.
  stage_.reset();
  std::unordered_map<std::string, size_t> treeOf;  // the stage's own folder -> its thread
  std::vector<std::vector<std::string>> work(kRemovers);
  for (const std::string& rel : stageFolders_) {
    const std::string top = rel.substr(0, rel.find('/'));
    const size_t k = treeOf.emplace(top, treeOf.size() % kRemovers).first->second;
    work[k].push_back(rel);
  }
  try {
    std::vector<std::jthread> removers;
    for (std::vector<std::string>& folders : work)
      if (!folders.empty())
        removers.emplace_back([this, &folders] {
          try {
            Beneath stage(path_);
            for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
              BeneathParent p = stage.Parent(*it, false);
              if (p.fd) (void)::unlinkat(p.fd.Get(), p.leaf.c_str(), AT_REMOVEDIR);
            }
          } catch (const TapeError&) {
            // left to the long way
          }
        });
  } catch (const std::system_error&) {
    // no thread to be had: the long way
  }
  if (::rmdir(path_.c_str()) == 0) return;
  std::error_code ec;
  // Folders tar made without write permission are opened up first.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_directory() && !it->is_symlink())
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string RestoreStage::Name() const { return fs::path(path_).filename().string(); }

std::string RestoreStage::PathOf(const Member& m) {
  std::vector<LinkReading> readings = LinkReadings(m);
  if (readings.size() > 1)
    for (const LinkReading& r : readings)
      if (HoldsReading(m, r.path, r.target)) return r.path;
  return readings.front().path;
}

// A symbolic link of that name to that target, or a file of that name
// that is the very file of the member it links to.
bool RestoreStage::HoldsReading(const Member& m, const std::string& path, const std::string& target) {
  auto rel = RelativeBeneath(path);
  if (!rel || rel->empty()) return false;
  if (!stage_) return false;
  BeneathParent p = stage_->Parent(*rel, false);
  if (!p.fd) return false;
  if (m.type == 'l') {
    std::string got(target.size() + 1, '\0');
    const ssize_t n = ::readlinkat(p.fd.Get(), p.leaf.c_str(), got.data(), got.size());
    return n >= 0 && static_cast<size_t>(n) == target.size() && got.compare(0, target.size(), target) == 0;
  }
  auto relTarget = RelativeBeneath(target);
  if (!relTarget || relTarget->empty()) return false;
  BeneathParent t = stage_->Parent(*relTarget, false);
  struct stat st {
  }, data{};
  return t.fd && Stat(p.fd.Get(), p.leaf, st) && Stat(t.fd.Get(), t.leaf, data) && st.st_dev == data.st_dev &&
         st.st_ino == data.st_ino;
}

bool RestoreStage::Holds(const Member& m) {
  auto rel = RelativeBeneath(PathOf(m));
  if (!rel || !stage_) return false;
  BeneathParent p = stage_->Parent(*rel, false);
  struct stat st {};
  return p.fd && Stat(p.fd.Get(), p.leaf, st) && AsListed(m, st);
}

bool RestoreStage::InTarget(const Member& m) {
  auto rel = RelativeBeneath(PathOf(m));
  if (!rel) return false;
  BeneathParent p = target_.Parent(*rel, false);
  struct stat st {};
  return p.fd && Stat(p.fd.Get(), p.leaf, st);
}

std::optional<std::string> RestoreStage::RelOf(const Member& m) { return RelativeBeneath(PathOf(m)); }

bool RestoreStage::InTarget(const std::string& rel) {
  BeneathParent p = target_.Parent(rel, false);
  struct stat st {};
  return p.fd && Stat(p.fd.Get(), p.leaf, st);
}

bool RestoreStage::ReadyToMoveWithItsFolder(const Member& m) {
  auto rel = RelativeBeneath(PathOf(m));
  if (!rel || rel->empty() || !stage_) return false;
  BeneathParent p = stage_->Parent(*rel, false);
  struct stat st {};
  if (!p.fd || !Stat(p.fd.Get(), p.leaf, st) || !AsListed(m, st)) return false;
  const char* leaf = p.leaf.c_str();
  if (dropSetIds_ && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && (st.st_mode & (S_ISUID | S_ISGID)))
    (void)::fchmodat(p.fd.Get(), leaf, st.st_mode & 01777, 0);
  if (auto t = TimeTarCannotHold(m.mtime)) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(*t), 0}};
    (void)::utimensat(p.fd.Get(), leaf, times, AT_SYMLINK_NOFOLLOW);
  }
  return true;
}

std::optional<std::string> RestoreStage::Exchange(const std::string& rel) {
  if (!stage_) return "the stage is gone";
  BeneathParent from = stage_->Parent(rel, false);
  if (!from.fd) return "it is not among what tar extracted";
  BeneathParent to = target_.Parent(rel, false);
  struct stat there {};
  if (!to.fd || !Stat(to.fd.Get(), to.leaf, there) || !S_ISDIR(there.st_mode))
    return "its folder in the target is gone";
  stage_->Forget(rel);
  target_.Forget(rel);
  if (::renameat2(from.fd.Get(), from.leaf.c_str(), to.fd.Get(), to.leaf.c_str(), RENAME_EXCHANGE) != 0)
    return zob::ErrnoMessage("it cannot be moved into place");
  // Its owner's alone until the folders are given their modes at the end,
  // as the folders a restore makes are.
  (void)::fchmodat(to.fd.Get(), to.leaf.c_str(), 0700, 0);
  return std::nullopt;
}

std::optional<std::string> RestoreStage::Place(const Member& m) {
  madeFolder_ = false;
  auto rel = RelativeBeneath(PathOf(m));
  if (!rel) return "its name leads out of the target";
  if (!stage_) return "it is not among what tar extracted";
  BeneathParent from = stage_->Parent(*rel, false);
  struct stat st {};
  if (!from.fd || !Stat(from.fd.Get(), from.leaf, st)) return "it is not among what tar extracted";
  // A time the archive cannot hold comes from the member list.
  std::optional<struct timespec> listed;
  if (auto t = TimeTarCannotHold(m.mtime)) {
    listed = st.st_mtim = {static_cast<time_t>(*t), 0};
    if (!S_ISDIR(st.st_mode)) {
      const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
      (void)::utimensat(from.fd.Get(), from.leaf.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
  }
  std::optional<struct timespec> listedNow;
  if (tarRuns_ && S_ISDIR(st.st_mode)) listedNow = ListedTime(m.mtime);
  if (rel->empty()) {  // the target itself
    if (S_ISDIR(st.st_mode)) folders_.push_back({*rel, st, tarRuns_, listed, listedNow});
    return std::nullopt;
  }
  BeneathParent to = target_.Parent(*rel, true);
  if (!to.fd) return to.why;
  struct stat there {};
  const bool exists = Stat(to.fd.Get(), to.leaf, there);
  const char* leaf = to.leaf.c_str();
  if (S_ISDIR(st.st_mode)) {
    folders_.push_back({*rel, st, tarRuns_, listed, listedNow});
    stageFolders_.push_back(*rel);
    // What it holds is moved out of it next (tar keeps a folder it
    // extracts into open to its owner until it ends).
    if (!tarRuns_) (void)::fchmodat(from.fd.Get(), from.leaf.c_str(), 0700, 0);
    if (exists && S_ISDIR(there.st_mode)) return std::nullopt;
    // The archive holds a folder where a link or a file is now.
    if (exists && ::unlinkat(to.fd.Get(), leaf, 0) != 0) return zob::ErrnoMessage(Shown(*rel));
    if (::mkdirat(to.fd.Get(), leaf, 0700) != 0) return zob::ErrnoMessage(Shown(*rel));
    madeFolder_ = !exists;
    return std::nullopt;
  }
  if (dropSetIds_ && S_ISREG(st.st_mode) && (st.st_mode & (S_ISUID | S_ISGID)))
    (void)::fchmodat(from.fd.Get(), from.leaf.c_str(), st.st_mode & 01777, 0);
  if (exists && S_ISDIR(there.st_mode)) {
    target_.Forget(*rel);
    if (::unlinkat(to.fd.Get(), leaf, AT_REMOVEDIR) != 0) return "a folder that is not empty is in its place";
  }
  if (::renameat(from.fd.Get(), from.leaf.c_str(), to.fd.Get(), leaf) != 0)
    return zob::ErrnoMessage("it cannot be moved into place");
  return std::nullopt;
}

void RestoreStage::TarEnded() {
  tarRuns_ = false;
  if (!stage_) return;
  for (Folder& f : folders_) {
    if (!f.whileTarRan) continue;
    f.whileTarRan = false;
    BeneathParent p = stage_->Parent(f.rel, false);
    struct stat st {};
    if (!p.fd || !Stat(p.fd.Get(), p.leaf, st)) continue;
    f.st = st;
    if (f.mtime) {
      f.st.st_mtim = *f.mtime;
    } else if (f.listed && !Earlier(st.st_mtim, made_)) {
      // Files moved out of it while tar ran changed its time, after tar
      // may already have given it the archive's: the list holds that one.
      f.st.st_mtim = *f.listed;
    }
    (void)::fchmodat(p.fd.Get(), p.leaf.empty() ? "." : p.leaf.c_str(), 0700, 0);
  }
}

void RestoreStage::FinishFolders() {
  Remove();  // before the target's own time is given, which its removal would change
  const bool root = ::geteuid() == 0 && !dropSetIds_;
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
    BeneathParent f = target_.Folder(it->rel, false);
    if (!f.fd) continue;
    if (root) (void)::fchown(f.fd.Get(), it->st.st_uid, it->st.st_gid);
    (void)::fchmod(f.fd.Get(), it->st.st_mode & (dropSetIds_ ? 01777 : 07777));
    const struct timespec times[2] = {it->st.st_atim, it->st.st_mtim};
    (void)::futimens(f.fd.Get(), times);
  }
  folders_.clear();
}

}  // namespace zobtape
