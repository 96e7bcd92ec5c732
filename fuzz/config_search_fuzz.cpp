// The configuration block search: any file, a key found exactly where a
// plain search finds it first.
#include <algorithm>

#include "fuzz_common.h"
#include "app/config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zobfuzz::EnterScratchDir();
  const std::string key = zob::BuiltInConfig();
  std::string file(reinterpret_cast<const char*>(data), size);
  // plant the key at a position chosen by the input, often across a buffer end
  if (size >= 2) {
    size_t at = (static_cast<size_t>(data[0]) << 8 | data[1]) * 37 % (size + 4096);
    if (at > file.size()) file.resize(at, 'x');
    file.insert(at, key);
  }
  zobfuzz::Put("exe.bin", file);
  auto found = zob::FindBlockInFile("exe.bin", key);
  size_t expect = file.find(key);
  if (expect == std::string::npos) {
    if (found) std::abort();
  } else if (!found || static_cast<size_t>(*found) != expect) {
    std::abort();
  }
  return 0;
}
