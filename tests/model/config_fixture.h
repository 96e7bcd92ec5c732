// Texts for the tests of the configuration block: the block with given
// values, and bytes around it that cannot form it by chance.
#pragma once
#include <random>
#include <string>

namespace zob::testing {

// Bytes that cannot form the block by chance.
inline std::string Junk(size_t n, unsigned seed = 1) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(128 + gen() % 128);  // never ASCII
  return s;
}

inline std::string Block(const std::string& values) {
  std::string text = std::string("~zob") + "Cfg~";
  for (int i = 0; i < 15; ++i) text += "$%";
  return text + values;
}

}  // namespace zob::testing
