// The demo's pictures: panels as rectangles (in the slot the boot script names), and in the "main" slot (after its
// camera) a DDS photo scaled down, a BMP whose green is see-through, an engine bitmap, a picture loaded
// in the background and a few hundred sprites from a PNG sheet moving with the frames.
//
// VEMRA_DEMO_REFERENCE set: the sprites stand at a fixed phase and the background load runs at once.

::SpriteDemo <- {
  reference = getenv("VEMRA_DEMO_REFERENCE") != null,
  textures = {},
  drawables = [],
  movers = [],
  base64 = "",
  base64Rebuilt = false,
  photo = null,
  panelScale = 1.0,
  backgroundDone = false,

  function Load(name, file) {
    local texture = torvan.Texture();
    texture.Load("data/texture/" + file);
    textures[name] <- texture;
    return texture;
  }

  function Place(texture, x, y, scale, slot, order) {
    local sprite = torvan.Sprite();
    sprite.Initialize(texture, 0, 0, texture.width, texture.height);
    sprite.x = x;
    sprite.y = y;
    sprite.sx = scale;
    sprite.sy = scale;
    sprite.ConnectRenderSlot(slot, order);
    drawables.append(sprite);
    return sprite;
  }

  function Panel(x0, y0, x1, y1, alpha, red, green, blue, slot) {
    local rectangle = torvan.Rectangle();
    rectangle.SetPosition(x0 * panelScale, y0 * panelScale, x1 * panelScale, y1 * panelScale);
    rectangle.SetColor(alpha, red, green, blue);
    rectangle.ConnectRenderSlot(slot, drawables.len());
    drawables.append(rectangle);
  }

  // Panels go into `panelSlot`, their screen coordinates times `scale` (rectangles draw in the pixels
  // of the current target).
  function Setup(mainSlot, panelSlot, scale) {
    panelScale = scale;
    Panel(40, 120, 620, 400, 0.55, 0.05, 0.06, 0.12, panelSlot);
    Panel(660, 120, 1240, 400, 0.55, 0.05, 0.06, 0.12, panelSlot);
    Panel(40, 430, 1240, 700, 0.35, 0.10, 0.08, 0.20, panelSlot);

    photo = Place(Load("photo", "photo.dds"), 60, 140, 0.5, mainSlot, 1);
    Place(Load("keyed", "keyed.bmp"), 210, 140, 2.0, mainSlot, 1);
    Place(Load("panel", "panel.brbm"), 370, 160, 2.0, mainSlot, 1);

    local backdrop = torvan.Texture();
    textures.backdrop <- backdrop;
    local backdropSprite = torvan.Sprite();
    backdropSprite.x = 700;
    backdropSprite.y = 150;
    backdropSprite.ConnectRenderSlot(mainSlot, 1);
    drawables.append(backdropSprite);
    local demo = this;
    local arrived = function() {
      backdropSprite.Initialize(backdrop, 0, 0, backdrop.width, backdrop.height);
      demo.backgroundDone = true;
    };
    if (reference) {
      backdrop.Load("data/texture/backdrop.png");
      arrived();
    } else {
      backdrop.LoadBackground("data/texture/backdrop.png", this, arrived);
    }

    // The keyed picture again, rebuilt from its Base64 text.
    local copy = torvan.Texture();
    textures.copy <- copy;
    base64 = copy.GetBase64("data/texture/keyed.bmp", 64, 64);
    base64Rebuilt = copy.CreateFromBase64(base64, 64, 64);
    Place(copy, 1060, 200, 1.5, mainSlot, 1);

    local sheet = Load("sheet", "sheet.png");
    for (local i = 0; i < 300; i += 1) {
      local sprite = torvan.Sprite();
      sprite.Initialize(sheet, (i % 4) * 32, 0, 32, 32);
      sprite.ox = 16;
      sprite.oy = 16;
      sprite.ConnectRenderSlot(mainSlot, 2);
      movers.append(sprite);
    }
    Update(0);
  }

  function Update(frame) {
    local t = reference ? 90 : frame;
    foreach (i, sprite in movers) {
      local a = i * 0.37 + t * 0.02;
      sprite.x = 624 + 560 * sin(a * 1.3 + i);
      sprite.y = 549 + 110 * sin(a * 0.7 + i * 0.5);
      local s = 0.6 + 0.4 * sin(a + i * 0.1);
      sprite.sx = s;
      sprite.sy = s;
    }
  }

  function Report() {
    local sizes = "";
    foreach (name in ["photo", "keyed", "panel", "sheet", "backdrop", "copy"])
      sizes += " " + name + " " + textures[name].width + "x" + textures[name].height;
    return "texture sizes:" + sizes + "\n" +
           "base64 round trip: " + base64Rebuilt + ", " + base64.len() + " characters\n" +
           "background load done: " + backgroundDone + "\n";
  }
};
