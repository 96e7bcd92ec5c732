// The message box's word wrap with any text and width, and the box itself.
#include "console/console.h"
#include "fuzz_common.h"
#include "ui/inform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  zobfuzz::FreshConsole();
  const int width = data[0] % 90;
  const int kind = data[1] % 5;
  std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string copy = text;
  auto lines = zob::WrapMessage(copy, width < 20 ? 20 : width);
  if (lines.size() > 100) std::abort();
  if (!copy.empty() && lines.size() != 100) std::abort();
  auto backend = zob::InstallScriptedBackend();
  backend->maxEmptyPolls = 2;
  backend->Key("\r");
  zob::Screen before = zob::TheScreen();
  int row = data[0] % 30, col = data[1] % 90, w = width, k = kind, mouse = 0, sound = 2;
  zob::Inform(row, col, w, k, mouse, sound, text);
  if (kind > 0 && zob::TheScreen().cells != before.cells) std::abort();
  if (row < 1 || row > 22 || w < 20) std::abort();
  return 0;
}
