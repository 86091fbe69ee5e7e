// The key-script parser on any text: an error leaves no items, and every
// item it gives stays within the notation's ranges.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "shell/console/console.h"
#include "shell/console/keyscript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qu::KeyScriptParse parse = qu::ParseKeyScript(text);
  if (!parse.ok()) {
    QU_FUZZ_CHECK(parse.items.empty());
    return 0;
  }
  for (const qu::ScriptItem& item : parse.items) {
    if (item.kind == qu::ScriptItem::Kind::Wait)
      QU_FUZZ_CHECK(item.waitMs >= 0 && item.waitMs <= 86400000);
    if (item.kind != qu::ScriptItem::Kind::Event) continue;
    const qu::InputEvent& e = item.event;
    if (e.kind == qu::InputEvent::Kind::Key) continue;
    QU_FUZZ_CHECK(e.kind == qu::InputEvent::Kind::MouseDown ||
                  e.kind == qu::InputEvent::Kind::MouseUp ||
                  e.kind == qu::InputEvent::Kind::MouseMove);
    QU_FUZZ_CHECK(e.row >= 1 && e.row <= qu::kRows && e.col >= 1 && e.col <= qu::kCols);
  }
  return 0;
}
