/*
 * Cuts the snapshot into its header line and NUL-ended fields, then walks the fields with one
 * index, record by record, into the map of directories. Each record must be complete before the
 * next begins, and the last must use up the fields exactly. Anything irregular gives nothing at
 * all, never a partial tree.
 */
#include "tape/format/snapshot.h"

#include <vector>

#include "tape/format/fields.h"

namespace zobtape {
namespace {

// The fields of the snapshot after its first line, each ended by a NUL.
std::optional<std::vector<std::string_view>> Fields(std::string_view rest) {
  std::vector<std::string_view> out;
  while (!rest.empty()) {
    size_t nul = rest.find('\0');
    if (nul == std::string_view::npos) return std::nullopt;  // cut inside a field
    out.push_back(rest.substr(0, nul));
    rest.remove_prefix(nul + 1);
  }
  return out;
}

bool Number(std::string_view s) {
  uint64_t v = 0;
  // One leading minus is let through; only the form is checked, the value is dropped.
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  return ParseDecimal(s, v);
}

}  // namespace

std::optional<SnapshotTree> ParseSnapshot(std::string_view bytes) {
  size_t nl = bytes.find('\n');
  if (nl == std::string_view::npos) return std::nullopt;
  std::string_view head = bytes.substr(0, nl);
  if (!head.starts_with("GNU tar-") || !head.ends_with("-2")) return std::nullopt;
  auto fields = Fields(bytes.substr(nl + 1));
  if (!fields || fields->size() < 2 || !Number((*fields)[0]) || !Number((*fields)[1])) return std::nullopt;
  SnapshotTree tree;
  size_t i = 2;
  const auto& f = *fields;
  while (i < f.size()) {
    // nfs, seconds, nanoseconds, device, inode, name, entries..., "", ""
    if (i + 6 > f.size()) return std::nullopt;
    for (size_t k = 0; k < 5; ++k)
      if (!Number(f[i + k])) return std::nullopt;
    std::string name(f[i + 5]);
    if (name.empty()) return std::nullopt;
    i += 6;
    std::set<std::string> entries;
    while (i < f.size() && !f[i].empty()) {
      if (f[i].size() < 2) return std::nullopt;
      // The first byte is a status code, not part of the name: "Yphoto" is kept as "photo".
      entries.insert(std::string(f[i].substr(1)));
      ++i;
    }
    // An empty directory comes here with no entries; a single closing empty field is not enough.
    if (i + 1 >= f.size() || !f[i + 1].empty()) return std::nullopt;  // the record's end
    i += 2;
    tree[name] = std::move(entries);
  }
  return tree;
}

}  // namespace zobtape
