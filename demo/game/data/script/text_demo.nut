// The demo's text, in the "front" slot: a title with ruby, a vertical line with an upright run, a line
// in gradation, an outlined line and a zero-filled counter of frames. Texts are CP932; the Japanese
// parts are written as byte escapes, their reading in the comment beside them.
//
// VEMRA_DEMO_REFERENCE set: the counter stands at a fixed value.

::TextDemo <- {
  reference = getenv("VEMRA_DEMO_REFERENCE") != null,
  font = null,
  fontLoaded = false,
  drawables = [],
  counter = null,

  function Text(text, x, y, slot) {
    local s = torvan.String();
    s.Initialize(font);
    s.SetSpace(-2, 4);  // the glyph cells carry one texel of margin on each side
    s.Set(text);
    s.x = x;
    s.y = y;
    s.ConnectRenderSlot(slot, 1);
    drawables.append(s);
    return s;
  }

  function Setup(frontSlot) {
    local camera = torvan.Camera2D();
    camera.ConnectRenderSlot(frontSlot, 0);
    drawables.append(camera);
    font = torvan.FontTexture();
    fontLoaded = font.Load("data/texture/font.bmp");

    // "\R[文字列|もじれつ]の表示": a ruby group, then the rest of the title.
    local title = Text("\\R[\x95\xb6\x8e\x9a\x97\xf1|\x82\xe0\x82\xb6\x82\xea\x82\xc2]\x82\xcc\x95\x5c\x8e\xa6" +
                       " Bitmap fonts", 470, 30, frontSlot);
    title.red = 1.0;
    title.green = 0.95;
    title.blue = 0.8;

    // "縦書き\T[12]月": vertical text with an upright run of two digits.
    local vertical = torvan.String();
    vertical.Initialize(font);
    vertical.SetVertical(true);
    vertical.Set("\x8f\x63\x8f\x91\x82\xab\\T[12]\x8c\x8e");
    vertical.x = 1268;
    vertical.y = 130;
    vertical.ConnectRenderSlot(frontSlot, 1);
    drawables.append(vertical);

    // "グラデーション": gold at the top of the glyphs, red at the bottom.
    local graded = torvan.String();
    graded.Initialize(font);
    graded.SetGradation(true);
    graded.SetSpace(-2, 4);
    graded.Set("\x83\x4f\x83\x89\x83\x66\x81\x5b\x83\x56\x83\x87\x83\x93 Gradation");
    graded.x = 470;
    graded.y = 74;
    graded.sx = 1.25;
    graded.sy = 1.25;
    graded.red = 1.0, graded.green = 0.9, graded.blue = 0.2;
    graded.red2 = 0.9, graded.green2 = 0.15, graded.blue2 = 0.1;
    graded.ConnectRenderSlot(frontSlot, 1);
    drawables.append(graded);

    // "縁取り": outlined.
    local outlined = Text("\x89\x8f\x8e\xe6\x82\xe8 Outline", 880, 74, frontSlot);
    outlined.SetOutline(true);
    outlined.outline_threshold = 0.0;
    outlined.outline_scale = 2.0;
    outlined.sx = 1.25;
    outlined.sy = 1.25;
    outlined.red = 0.6;
    outlined.green = 0.9;
    outlined.blue = 1.0;

    local digits = torvan.Texture();
    digits.Load("data/texture/digits.png");
    counter = torvan.Number();
    counter.Initialize(digits, 0, 0, digits.width / 10, digits.height, 6, 0, 1);
    counter.x = 1240;
    counter.y = 30;
    counter.green = 0.9;
    counter.blue = 0.5;
    counter.ConnectRenderSlot(frontSlot, 1);
    drawables.append(counter);
    Update(0);
  }

  function Update(frame) {
    counter.SetValue(reference ? 4321 : frame);
  }

  function Report() {
    return "font loaded: " + fontLoaded + ", " + font.glyph_count + " glyphs, size " + font.size + "\n";
  }
};
