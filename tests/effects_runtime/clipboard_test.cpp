// Copying text to the system clipboard, which exists only while SDL's video subsystem is up.

#include "effects/runtime/math/clipboard.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "platform/window/clipboard.h"

namespace {

TEST(Clipboard, CopiesTextOnlyWhileVideoIsUp) {
  ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  EXPECT_FALSE(vemra::platform::SetClipboardText("early"));
  Ov::CopyToClipboard("early");  // nothing to write to: it gives up without starting video
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);

  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  EXPECT_TRUE(vemra::platform::SetClipboardText("plain"));
  EXPECT_EQ(vemra::platform::ClipboardText(), "plain");
  // The engine's text is CP932; the clipboard holds UTF-8.
  Ov::CopyToClipboard("eye \x93\xFA");
  EXPECT_EQ(vemra::platform::ClipboardText(), "eye \xE6\x97\xA5");
  Ov::CopyToClipboard("");  // an empty text leaves the clipboard as it was
  EXPECT_EQ(vemra::platform::ClipboardText(), "eye \xE6\x97\xA5");
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
