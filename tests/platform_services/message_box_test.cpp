#include "platform/services/message_box.h"

#include <gtest/gtest.h>

#include "platform_services/scoped_environment.h"

namespace vemra::platform {
namespace {

using testing::ScopedEnvironment;

TEST(MessageBox, WithoutADisplayWritesOneLineToStderr) {
  const ScopedEnvironment noX("DISPLAY", nullptr);
  const ScopedEnvironment noWayland("WAYLAND_DISPLAY", nullptr);
  ::testing::internal::CaptureStderr();
  ShowErrorMessage("HDDから起動して下さい",
                   "本ソフトウェアの起動にはインストール作業が必要です。\n"
                   "詳しくは製品に付属のドキュメントをお読みください。");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "HDDから起動して下さい: 本ソフトウェアの起動にはインストール作業が必要です。 "
            "詳しくは製品に付属のドキュメントをお読みください。\n");
}

TEST(MessageBox, LineBreaksOfAnyKindBecomeSingleSpaces) {
  EXPECT_EQ(FormatMessageLine("Error", "a\r\nb\nc\rd"), "Error: a b c d\n");
  EXPECT_EQ(FormatMessageLine("Error", ""), "Error: \n");
}

}  // namespace
}  // namespace vemra::platform
