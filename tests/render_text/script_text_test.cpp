// The Number and String script classes over the recording backend: what scripts see and what a draw
// sends.

#include "support/render/graphics_fixture.h"
#include "support/temp_folder.h"
#include "text_fixture.h"

#include "font_files.h"
#include "render/device/resource_factories.h"
#include "render/script/graphics.h"
#include "render/script/script_render_target.h"
#include "render/script/script_text.h"

#include <gtest/gtest.h>

namespace {

namespace assets = vemra::assets;
namespace Gfx = Brel::D3D11Graphics;

class ScriptText : public graphics_test::GraphicsModuleTest {
 protected:
  // A String "s" in slot "main" with the synthetic font (no texture).
  Torvan::String& MakeString() {
    EXPECT_EQ(RunMain("slot <- torvan.graphics.CreateCommandSlot(\"main\")\n"
                      "s <- torvan.String()\n s.ConnectRenderSlot(slot, 0)"),
              "");
    Torvan::String& s = *Native<Torvan::String>("s");
    s.Initialize(text_test::MakeFont());
    return s;
  }

  vemra::testing::TempWorkingFolder folder_;
};

TEST_F(ScriptText, TextInputLayoutValidatesAgainstTheGraphicsTextShaders) {
  static constexpr Brel::InputElementRecord kText[] = {
      {0, 0, Brel::kInputFloat3, 0, Brel::kSemanticPosition, 0},
      {0, 12, Brel::kInputUNorm4, 0, Brel::kSemanticColor, 0},
      {0, 16, Brel::kInputFloat3, 0, Brel::kSemanticTexcoord, 0}};
  for (int vs : {2, 3}) {
    const auto shader = Torvan::Graphics::GetBuiltinVertexShader(vs);
    ASSERT_NE(shader, nullptr);
    EXPECT_NE(Gfx::CreateInputLayout(kText, 3, *shader)->layout, nullptr) << vs;
  }
  ASSERT_NE(Gfx::State().shaders.Layout(Brel::BuiltinInputLayout::PositionColorUvw)->layout, nullptr);
}

TEST_F(ScriptText, StringDrawsOnceThroughTheQuadListAndUploadsOnlyWhenChanged) {
  Torvan::String& s = MakeString();
  ASSERT_EQ(RunMain("s.Set(\"abc\")\n s.x = 5\n slot.Execute()"), "");
  EXPECT_EQ(LinesStartingWith("Draw"), std::vector<std::string>{"DrawIndexed 18 0 0"});
  EXPECT_EQ(Bound().vertexBuffers[0].stride, 28u);
  EXPECT_EQ(Bound().indexBuffer.buffer, Gfx::State().buffers.indexTable[0]->buffer);
  EXPECT_EQ(Bound().inputLayout,
            Gfx::State().shaders.Layout(Brel::BuiltinInputLayout::PositionColorUvw)->layout);
  EXPECT_EQ(Bound().vertexShader, Torvan::Graphics::GetBuiltinVertexShader(2)->shader);
  EXPECT_EQ(Bound().pixelShader, Torvan::Graphics::GetBuiltinPixelShader(6)->shader);
  EXPECT_FLOAT_EQ(s.LayoutMatrix().m[3][0], 5);
  EXPECT_EQ(s.BufferCapacity(), 3u);
  const std::string glyphBuffer = "Map " + NameOf(Bound().vertexBuffers[0].buffer.get()) + " ";
  const auto maps = [&] { return LinesStartingWith(glyphBuffer).size(); };
  const std::size_t mapsAfterFirst = maps();
  EXPECT_EQ(mapsAfterFirst, 1u);
  ASSERT_EQ(RunMain("slot.Execute()"), "");
  EXPECT_EQ(maps(), mapsAfterFirst);  // not dirty: nothing uploaded
  ASSERT_EQ(RunMain("s.Set(\"a\")\n slot.Execute()"), "");
  EXPECT_EQ(s.BufferCapacity(), 3u);  // the buffer only grows
  EXPECT_GT(maps(), mapsAfterFirst);
  // Gradation and outline choose VS 3 and PS 7; the outline constants go to pixel buffer 0.
  set_.log->Clear();
  ASSERT_EQ(
      RunMain("s.SetGradation(true)\n s.SetOutline(true)\n s.outline_threshold = 0.25\n slot.Execute()"), "");
  EXPECT_EQ(Bound().vertexShader, Torvan::Graphics::GetBuiltinVertexShader(3)->shader);
  EXPECT_EQ(Bound().pixelShader, Torvan::Graphics::GetBuiltinPixelShader(7)->shader);
  EXPECT_EQ(Bound().psConstantBuffers[0], Gfx::State().buffers.psConstants[0]->buffer);
}

TEST_F(ScriptText, LongStringsDrawInRunsOfTheQuadList) {
  MakeString();
  ASSERT_EQ(
      RunMain("local t = \"\"\n for (local i = 0; i < 9000; i += 1) t += \"a\"\n s.Set(t)\n slot.Execute()"),
      "");
  EXPECT_EQ(LinesStartingWith("Draw"),
            (std::vector<std::string>{"DrawIndexed 24576 0 0", "DrawIndexed 24576 0 16384",
                                      "DrawIndexed 4848 0 32768"}));
}

TEST_F(ScriptText, StringScriptBehaviour) {
  Torvan::String& s = MakeString();
  ASSERT_EQ(RunMain("s.SetSpace(0, 4)\n s.Set(\"ab\\\\ncd\")\n"
                    "if (s.width != 20.0 || s.height != 40.0) throw s.width + \" \" + s.height\n"
                    "s.Set(\"\")\n if (s.width != 0.0 || s.height != 0.0) throw \"empty\""),
            "");
  set_.log->Clear();
  ASSERT_EQ(RunMain("slot.Execute()"), "");
  EXPECT_TRUE(LinesStartingWith("Draw").empty());
  // Vertical text is turned a quarter about z at draw time.
  ASSERT_EQ(RunMain("s.SetVertical(true)\n s.Set(\"a\")\n slot.Execute()"), "");
  EXPECT_NEAR(s.LayoutMatrix().m[0][1], 1, 1e-6);
  // Without a font nothing is laid out; Initialize with another object changes nothing.
  ASSERT_EQ(RunMain("t <- torvan.String()\n t.Initialize(5)\n t.Set(\"abc\")\n"
                    "if (t.width != 0.0) throw \"laid out\""),
            "");
  EXPECT_EQ(RunMain("s.Set()"), "error: wrong number of parameters");
  EXPECT_EQ(RunMain("s.Initialize()"), "error: wrong number of parameters");
}

TEST_F(ScriptText, StringKeepsTheFontItWasGiven) {
  folder_.Write("font.bmp", assets::AppendFontTable(assets::WriteBmp32Bitfields(assets::Rgba(16, 16)), 8, 0,
                                                    {{'A', 0, 0, 6, 8, 0, 0}, {'B', 6, 0, 5, 8, 0, 1}}));
  ASSERT_EQ(RunMain("f <- torvan.FontTexture()\n if (!f.Load(\"font.bmp\")) throw \"load\"\n"
                    "s <- torvan.String()\n s.Initialize(f)\n f = null\n s.Set(\"ABA\")\n"
                    "if (s.width != 17.0 || s.height != 8.0) throw s.width + \" \" + s.height"),
            "");
  EXPECT_EQ(Native<Torvan::String>("s")->Font()->GlyphCount(), 2u);
}

TEST_F(ScriptText, NumberTakesATextureAndDrawsAtItsPlace) {
  folder_.Write("digits.png", assets::WritePng(assets::Rgba(100, 16)));
  ASSERT_EQ(RunMain("slot <- torvan.graphics.CreateCommandSlot(\"main\")\n"
                    "tex <- torvan.Texture()\n tex.Load(\"digits.png\")\n"
                    "n <- torvan.Number()\n n.Initialize(tex, 0, 0, 10, 16, 4, 0, 1)\n"
                    "n.SetValue(12)\n n.x = 30\n n.ConnectRenderSlot(slot, 0)\n slot.Execute()"),
            "");
  Torvan::Number& n = *Native<Torvan::Number>("n");
  EXPECT_EQ(n.number.DigitsUsed(), 4);
  EXPECT_EQ(LinesStartingWith("Draw"), std::vector<std::string>{"Draw 24 0"});
  EXPECT_EQ(Bound().psSamplers[0], Gfx::State().states.sampler[1]);
  ASSERT_EQ(RunMain("m <- torvan.Number()\n m.Initialize(slot, 0, 0, 10, 16, 4, 0, 1)"), "");
  EXPECT_EQ(Native<Torvan::Number>("m")->number.DigitsUsed(), 0);
  // A render target's live texture serves as the digit strip too.
  ASSERT_EQ(RunMain("rt <- torvan.RenderTarget()\n rt.Create(100, 16)\n"
                    "k <- torvan.Number()\n k.Initialize(rt, 0, 0, 10, 16, 4, 0, 1)"),
            "");
  EXPECT_EQ(Native<Torvan::Number>("k")->number.GetTexture()->get(),
            Native<Torvan::RenderTarget>("rt")->target.get());
  EXPECT_EQ(RunMain("n.Initialize(tex, 0, 0, 10, 16, 4, 0)"), "error: wrong number of parameters");
}

TEST_F(ScriptText, NumberInitializeReadsItsValuesAsBoundCallsDo) {
  folder_.Write("digits.png", assets::WritePng(assets::Rgba(100, 16)));
  ASSERT_EQ(RunMain("tex <- torvan.Texture()\n tex.Load(\"digits.png\")\n n <- torvan.Number()"), "");
  struct Case {
    const char* arguments;  // after the texture
    const char* error;      // empty: accepted
    int digitsUsed;         // the value 0 shown afterwards
  };
  const Case cases[] = {
      {"0, 0, 10, 16, 4, 0, true", "", 4},
      {"0, 0, 10, 16, 4, 0, false", "", 1},
      {"0, 0, 10, 16, 3.7, 0.5, 1", "", 3},
      {"0, 0, 10, 16, -5, 0, 1", "", 1},
      {"0, 0, 10, 16, 2147483647, 0, 1", "", 4096},  // not through a float, which would overflow int
      {"0, 0, 10, 16, \"4\", 0, 1", "error: wrong type (integer expected, got string)", 4096},
      {"0, 0, null, 16, 4, 0, 1", "error: wrong type (float expected, got null)", 4096},
      {"0, 0, 10, 16, 4, 0, []", "error: wrong type (integer expected, got array)", 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(RunMain(std::string("n.Initialize(tex, ") + c.arguments + ")"), c.error);
    EXPECT_EQ(Native<Torvan::Number>("n")->number.DigitsUsed(), c.digitsUsed);
  }
}

TEST_F(ScriptText, StringExtentIsAPropertyScriptsMayWrite) {
  MakeString();
  ASSERT_EQ(
      RunMain("s.Set(\"ab\")\n local laidOut = s.width\n"
              "s.width = 1000.5\n s.height = 3\n if (s.width != 1000.5 || s.height != 3.0) throw \"kept\"\n"
              // Add grows the extent from what was written; Set starts again from the text.
              "s.Add(\"a\")\n if (s.width != 1000.5) throw \"grown \" + s.width\n"
              "s.Set(\"ab\")\n if (s.width != laidOut) throw \"reset \" + s.width"),
      "");
  EXPECT_EQ(RunMain("s.width = \"wide\""), "error: wrong type (float expected, got string)");
}

}  // namespace
