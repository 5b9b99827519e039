#include "render/script/base64_text.h"
#include "render/script/script_texture.h"
#include "support/render/graphics_fixture.h"

#include "host/script/background_completion.h"
#include "host/script/script_callbacks.h"
#include "host/threads/engine_signals.h"
#include "host/threads/worker_threads.h"
#include "image_files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <thread>

namespace {

namespace assets = vemra::assets;
using vemra::testing::TempFolder;

// The string in the root slot `name`, "(none)" when it is no string.
std::string RootString(HSQUIRRELVM vm, const char* name) {
  const SQInteger top = sq_gettop(vm);
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  std::string text = "(none)";
  const SQChar* chars = nullptr;
  if (SQ_SUCCEEDED(sq_get(vm, -2)) && SQ_SUCCEEDED(sq_getstring(vm, -1, &chars)))
    text.assign(chars, static_cast<std::size_t>(sq_getsize(vm, -1)));
  sq_settop(vm, top);
  return text;
}

TEST(Base64Text, EncodesStandardVectorsAndBreaksLinesAt76) {
  const std::pair<std::string, std::string> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"\xff\xfe\xfd", "//79"}};
  for (const auto& [plain, text] : vectors) {
    EXPECT_EQ(Torvan::EncodeBase64(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()), text);
    const auto back = Torvan::DecodeBase64(text);
    EXPECT_EQ(std::string(back.begin(), back.end()), plain);
  }
  std::vector<std::uint8_t> bytes(120);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  const std::string text = Torvan::EncodeBase64(bytes.data(), bytes.size());
  ASSERT_EQ(text.size(), 160u + 2 * 2);  // 160 characters: two breaks, none after the last line
  EXPECT_EQ(text.substr(76, 2), "\r\n");
  EXPECT_EQ(text.substr(154, 2), "\r\n");
  EXPECT_EQ(Torvan::DecodeBase64(text), bytes);
  // Characters outside the alphabet are skipped wherever they stand.
  EXPECT_EQ(Torvan::DecodeBase64(" Zm\n9v\tY*g=="), (std::vector<std::uint8_t>{'f', 'o', 'o', 'b'}));
}

class ScriptTexture : public graphics_test::GraphicsModuleTest {
 protected:
  std::string Eval(const std::string& expression) {
    EXPECT_EQ(RunMain("::result <- (" + expression + ").tostring()"), "");
    return RootString(vm_, "result");
  }
  vemra::testing::TempWorkingFolder folder_;
};

// 5 x 3, a width that BMP rows pad to 8.
assets::Rgba Picture() {
  assets::Rgba picture(5, 3);
  for (std::uint32_t y = 0; y < 3; ++y)
    for (std::uint32_t x = 0; x < 5; ++x) picture.Set(x, y, (x * 50) << 24 | (y * 100) << 16 | 0x30FF);
  return picture;
}

TEST_F(ScriptTexture, LoadsAndReportsItsSize) {
  folder_.Write("a.png", assets::WritePng(Picture()));
  ASSERT_EQ(RunMain("t <- torvan.Texture()"), "");
  EXPECT_EQ(Eval("t.width + \"x\" + t.height"), "256x256");
  EXPECT_EQ(Eval("t.Load(\"a.png\")"), "true");
  EXPECT_EQ(Eval("t.width + \"x\" + t.height"), "5x3");
  testing::internal::CaptureStdout();
  EXPECT_EQ(Eval("t.Load(\"missing.png\")"), "false");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Eval("t.width"), "256");
  EXPECT_NE(RunMain("t.Load()"), "");
}

// The text packs B, G, R, A rows to the width: the BMP's padded rows come back as the picture.
TEST_F(ScriptTexture, Base64TextHoldsThePixelsAndRebuildsTheTexture) {
  const assets::Rgba picture = Picture();
  folder_.Write("a.bmp", assets::WriteBmp24(picture));
  ASSERT_EQ(RunMain("t <- torvan.Texture()\n text <- t.GetBase64(\"a.bmp\", 5, 3)"), "");
  const std::string text = RootString(vm_, "text");
  const auto packed = Torvan::DecodeBase64(text);
  std::vector<std::uint8_t> pixels(5 * 3 * 4 + 1);
  uLongf size = pixels.size();
  ASSERT_EQ(uncompress(pixels.data(), &size, packed.data(), packed.size()), Z_OK);
  ASSERT_EQ(size, 60u);
  for (std::uint32_t i = 0; i < 15; ++i) {
    const std::uint8_t* p = picture.At(i % 5, i / 5);
    EXPECT_EQ(pixels[4 * i], p[2]);
    EXPECT_EQ(pixels[4 * i + 1], p[1]);
    EXPECT_EQ(pixels[4 * i + 2], p[0]);
    EXPECT_EQ(pixels[4 * i + 3], 255);
  }
  EXPECT_EQ(Eval("t.GetBase64(\"a.bmp\", 4, 3)"), "");
  EXPECT_EQ(Eval("t.GetBase64(\"missing.bmp\", 5, 3)"), "");
  EXPECT_EQ(Eval("t.CreateFromBase64(text, 5, 3)"), "true");
  EXPECT_EQ(Eval("t.width + \"x\" + t.height"), "5x3");
  // Refused: sizes out of range, a stream short of the picture, text that is no stream. The texture stays.
  for (const char* call : {"t.CreateFromBase64(text, 0, 3)", "t.CreateFromBase64(text, 5, 16385)",
                           "t.CreateFromBase64(text, 5, 4)", "t.CreateFromBase64(\"bm90IHpsaWI=\", 5, 3)"})
    EXPECT_EQ(Eval(call), "false") << call;
  EXPECT_EQ(Eval("t.width + \"x\" + t.height"), "5x3");
}

TEST_F(ScriptTexture, IncompressiblePicturesStillMakeText) {
  assets::Rgba noise(64, 64);
  std::uint32_t state = 12345;
  for (auto& byte : noise.pixels)
    byte = static_cast<std::uint8_t>((state = state * 1103515245 + 12345) >> 16);
  for (std::uint32_t i = 0; i < 64 * 64; ++i) noise.pixels[4 * i + 3] = 255;
  folder_.Write("noise.png", assets::WritePng(noise));
  ASSERT_EQ(RunMain("t <- torvan.Texture()\n text <- t.GetBase64(\"noise.png\", 64, 64)"), "");
  EXPECT_NE(Eval("text.len()"), "0");
  EXPECT_EQ(Eval("t.CreateFromBase64(text, 64, 64)"), "true");
}

// A stream shorter than deflate's best packing (1032 to 1) of the claimed size cannot fill it and is
// refused before the pixels are allocated; the most packed real picture, one colour, still passes.
TEST_F(ScriptTexture, Base64StreamsAreWeighedAgainstTheSizeTheyClaim) {
  const std::vector<std::uint8_t> black(std::size_t(2048) * 2048 * 4, 0);
  std::vector<std::uint8_t> packed(compressBound(uLong(black.size())));
  uLongf size = packed.size();
  ASSERT_EQ(compress2(packed.data(), &size, black.data(), uLong(black.size()), Z_BEST_COMPRESSION), Z_OK);
  packed.resize(size);
  const std::string text = Torvan::EncodeBase64(packed.data(), packed.size());
  ASSERT_EQ(RunMain("t <- torvan.Texture()\n text <- @\"" + text + "\""), "");
  EXPECT_EQ(Eval("t.CreateFromBase64(text, 2048, 2048)"), "true");
  EXPECT_EQ(Eval("t.width + \"x\" + t.height"), "2048x2048");
  EXPECT_EQ(Eval("t.CreateFromBase64(text, 16384, 16384)"), "false");
  EXPECT_EQ(Eval("t.width + \"x\" + t.height"), "2048x2048");
}

TEST_F(ScriptTexture, BackgroundLoadPublishesOnTheGameThread) {
  folder_.Write("a.png", assets::WritePng(Picture()));
  Torvan::InstallScriptCallbacks(vm_, torvan_.GetObject());
  Brel::InitializeWorkerThreads({});
  ASSERT_EQ(RunMain("t <- torvan.Texture()\n seen <- 0\n"
                    "t.LoadBackground(\"a.png\", this, function() { ::seen = t.width })\n"
                    "u <- torvan.Texture()\n u.LoadBackground(\"a.png\", this, null)"),
            "");
  EXPECT_EQ(Eval("t.width"), "256");  // nothing changes before the game thread's next update
  bool done = false;
  for (int i = 0; i < 5000 && !done; ++i) {
    Torvan::FireUpdateSignal();
    done = Eval("seen") == "5" && Eval("u.width") == "5";
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(done);
  Brel::FinalizeWorkerThreads();
  Torvan::ShutdownScriptCallbacks();
}

}  // namespace
