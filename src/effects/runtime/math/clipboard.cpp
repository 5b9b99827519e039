#include "effects/runtime/math/clipboard.h"

#include "host/files/cp932_text.h"
#include "platform/window/clipboard.h"

namespace Ov {

void CopyToClipboard(const std::string& text) {
  if (text.empty()) return;
  vemra::platform::SetClipboardText(Torvan::Cp932ToUtf8Lossy(text));
}

}  // namespace Ov
