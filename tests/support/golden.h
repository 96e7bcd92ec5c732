// Golden screens: a whole screen written as text a reviewer can read (25
// rows of characters, then 25 rows of attributes, one letter per colour with
// a legend), compared with a file stored beside the tests. Run the tests
// with ZOB_UPDATE_GOLDEN=1 to write the files from the screens as they are;
// review the difference like code.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "console/cell.h"
#include "console/cp437.h"

namespace zob::testing {

// The screen as text: its glyphs row by row, then its attributes as letters
// (the first colour seen is "a", the next "b", ...) and the legend.
inline std::string DumpScreen(const Screen& s) {
  std::ostringstream out;
  for (int r = 1; r <= kRows; ++r) {
    out << '|';
    for (int c = 1; c <= kCols; ++c) out << Cp437ToUtf8(s.at(r, c).ch);
    out << "|\n";
  }
  std::map<uint8_t, char> letters;
  std::string legend;
  for (int r = 1; r <= kRows; ++r) {
    out << '|';
    for (int c = 1; c <= kCols; ++c) {
      const uint8_t a = s.at(r, c).attr;
      const size_t n = letters.size();
      auto [it, added] = letters.emplace(a, static_cast<char>(n < 26 ? 'a' + n : 'A' + (n - 26) % 26));
      if (added) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X", a);
        legend += std::string(1, it->second) + "=" + hex + " ";
      }
      out << it->second;
    }
    out << "|\n";
  }
  out << legend << "\n";
  return out.str();
}

// Compares the screen with tests/<folder>/golden/<name>.txt.
inline void ExpectGoldenScreen(const Screen& s, const std::string& folder, const std::string& name) {
  const std::string path = std::string(ZOB_SOURCE_DIR) + "/tests/" + folder + "/golden/" + name + ".txt";
  const std::string dump = DumpScreen(s);
  if (const char* update = std::getenv("ZOB_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << dump;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no golden screen " << path << " (run with ZOB_UPDATE_GOLDEN=1 to write it)";
  std::ostringstream want;
  want << in.rdbuf();
  EXPECT_EQ(dump, want.str()) << "the screen differs from " << path
                              << " (run with ZOB_UPDATE_GOLDEN=1 to write it, then review the change)";
}

}  // namespace zob::testing
