/*
 * Cuts a link's still quoted name at each separator past its start, from the right, then unquotes
 * both halves.
 */
#include "tape/format/link_name.h"

#include <string_view>

#include "tape/format/tar_names.h"

namespace zobtape {

std::vector<LinkReading> LinkReadings(const Member& m) {
  const std::string_view name = m.name;
  const std::string_view separator = m.type == 'l' ? " -> " : m.type == 'h' ? " link to " : "";
  std::vector<LinkReading> readings;
  // "a -> b -> c" gives "a -> b" to "c", then "a" to "b -> c". At 0, at - 1 would wrap and restart
  // the search from the end.
  if (!separator.empty())
    for (size_t at = name.rfind(separator); at != std::string_view::npos && at > 0;
         at = name.rfind(separator, at - 1))
      readings.push_back(
          {UnquoteTarName(name.substr(0, at)), UnquoteTarName(name.substr(at + separator.size()))});
  if (readings.empty()) readings.push_back({UnquoteTarName(name), {}});
  return readings;
}

}  // namespace zobtape
