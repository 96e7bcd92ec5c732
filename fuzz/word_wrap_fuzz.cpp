// The message box's word wrap with any text and width, and the box itself.
#include "console/console.h"
#include "fuzz_common.h"
#include "ui/inform.h"

// The first byte gives both width and row, the second both kind and column, and the rest is the
// text: a first byte of 95 means width 5, row 5.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  zobfuzz::FreshConsole();
  const int width = data[0] % 90;
  const auto kind = static_cast<zob::BoxKind>(data[1] % 5);
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  // Wrapping uses at least 20 columns, while the box below gets the raw width, 0 to 89.
  const zob::WrappedMessage wrapped = zob::WrapMessage(text, width < 20 ? 20 : width);
  if (wrapped.lines.size() > 100) std::abort();
  // Text may be left over only once all 100 lines are used.
  if (!wrapped.rest.empty() && wrapped.lines.size() != 100) std::abort();
  auto backend = zob::InstallScriptedBackend();
  backend->maxEmptyPolls = 2;
  // Queued before the box opens, so a wait for a key finds one.
  backend->Key(zob::keys::Enter);
  const zob::Screen before = zob::TestConsole().screen();
  const zob::BoxSpec box{.row = data[0] % 30,
                         .col = data[1] % 90,
                         .width = width,
                         .kind = kind,
                         .mouse = false,
                         .sound = zob::WindowSound::Click,
                         .message = text};
  zob::Inform(zob::TestConsole(), box);
  // Kinds other than Message must leave every cell as it was.
  if (kind != zob::BoxKind::Message && zob::TestConsole().screen().cells != before.cells) std::abort();
  const zob::BoxLayout layout = zob::LayOutBox(box, static_cast<int>(wrapped.lines.size()));
  if (layout.top < 1 || layout.top > 22 || layout.width < 20) std::abort();
  return 0;
}
