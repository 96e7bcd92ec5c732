// The names a restore is asked for: the members each selects, found in
// the member list.
#include "tape/cmd/restore_run.h"

namespace zobtape::restoring {

std::vector<std::string> RestoreRun::Selection::TarNames() const {
  std::vector<std::string> names;
  // tar takes each name once: one given twice is "not found" the second time.
  std::set<std::string> given;
  for (const AskedName& a : asked)
    for (const std::string* name : {&a.tarName, &a.dataFrom})
      if (!name->empty() && given.insert(*name).second) names.push_back(*name);
  return names;
}

std::vector<Member> RestoreRun::Selection::Straight() const {
  std::vector<Member> members;
  for (const AskedName& a : asked) {
    if (!a.only) return {};
    members.push_back(*a.only);
  }
  return members;
}

bool RestoreRun::Selection::Wants(const Member& m) const {
  if (asked.empty()) return true;
  const std::string path = WithoutTrailingSlashes(MemberPath(m));
  for (const AskedName& a : asked)
    if (Selects(a, m, path)) return true;
  return false;
}

// The names asked for, each with the first member it selects: a file
// listed by the very name is looked up in the index file as text, other
// names are matched against the members read one by one, only as far as
// the last of them; nothing when no name asked for is in the archive.
std::optional<RestoreRun::Selection> RestoreRun::Select(const Entry& e) {
  Selection sel;
  if (rq_.names.empty()) return sel;
  std::vector<AskedName> asked;
  for (const auto& name : rq_.names) asked.push_back(Asking(name));
  size_t open = asked.size();
  std::unordered_map<std::string, size_t> byName;
  if (exact_)
    for (size_t i = 0; i < asked.size(); ++i) byName.emplace(asked[i].name, i);
  if (!e.indexFile.empty() && asked.size() <= kNamesLookedUp)
    for (AskedName& a : asked)
      if (auto m = FindListedMember(e.indexFile, a.name); m && !IsDirectory(*m)) {
        NoteFound(a, *m, WithoutTrailingSlashes(MemberPath(*m)));
        --open;
      }
  std::string damage;
  const bool read = open == 0 || ForEachMember(
                                     e,
                                     [&](const Member& m) {
                                       const std::string path = WithoutTrailingSlashes(MemberPath(m));
                                       if (exact_) {
                                         auto it = byName.find(m.name);
                                         if (it != byName.end() && !asked[it->second].found) {
                                           NoteFound(asked[it->second], m, path);
                                           --open;
                                         }
                                         return open > 0;
                                       }
                                       for (AskedName& a : asked)
                                         if (!a.found && Selects(a, m, path)) {
                                           NoteFound(a, m, path);
                                           --open;
                                         }
                                       return open > 0;
                                     },
                                     &damage);
  const std::string n = "archive " + std::to_string(e.number);
  if (!read)
    Problem(n + ": its list of members is damaged" + DamageNote(damage) +
            "; what it lists after the damage is not found");
  for (AskedName& a : asked) {
    if (a.found) {
      if (!exact_)
        std::printf("%s from %s\n", Printable(a.name).c_str(), Printable(DescribeArchive(e)).c_str());
      settled_.insert(a.name);
      sel.asked.push_back(std::move(a));
    } else {
      lookedIn_[a.name].emplace_back(DriveOf(e), e.number);
      notHere_.push_back(std::move(a));
    }
  }
  if (sel.asked.empty()) return std::nullopt;
  if (exact_)
    std::printf("%zu unchanged file%s of the folders asked for from %s\n", sel.asked.size(),
                sel.asked.size() == 1 ? "" : "s", Printable(DescribeArchive(e)).c_str());
  return sel;
}

}  // namespace zobtape::restoring
