// The demo's off-screen scene: the "main" slot draws into a 640 x 360 render target (its begin function
// first, at order -1000, its end function last, at order 1000), whose backdrop bands, drawn first, also
// cover what the target held the frame before. In "front" a full-screen sprite shows the target and a
// bloom filter then writes it, with its glow, over the whole back buffer. An object renderer draws the
// photo again below itself, mirrored and tinted.
//
// VEMRA_DEMO_REFERENCE set: the glow replaces its level targets each frame (alpha 1), so the frame does
// not depend on the ones before it.

::EffectsDemo <- {
  reference = getenv("VEMRA_DEMO_REFERENCE") != null,
  kWidth = 640,
  kHeight = 360,
  scene = null,
  sceneSprite = null,
  bloom = null,
  bands = [],
  reflection = null,

  // Scale from screen pixels to the target's pixels, for rectangles (they draw in the current target's
  // pixels; sprites go through the camera).
  function Scale() {
    return kWidth / 1280.0;
  }

  // `photo` is a sprite of a picture `photoHeight` texels high.
  function Setup(mainSlot, frontSlot, photo, photoHeight) {
    scene = torvan.RenderTarget();
    scene.Create(kWidth, kHeight);
    scene.ConnectRenderSlot(mainSlot, -1000, true);
    scene.ConnectRenderSlot(mainSlot, 1000, false);

    // Horizontal bands, darker towards the bottom, opaque.
    local bandHeight = kHeight / 6.0;
    for (local band = 0; band < 6; band += 1) {
      local shade = 0.22 - band * 0.03;
      local rectangle = torvan.Rectangle();
      rectangle.SetPosition(0, band * bandHeight, kWidth, (band + 1) * bandHeight);
      rectangle.SetColor(1.0, shade * 0.6, shade * 0.8, shade * 1.4);
      rectangle.blend = 0;
      rectangle.ConnectRenderSlot(mainSlot, -999);
      bands.append(rectangle);
    }

    reflection = torvan.ObjectRenderer();
    reflection.Set(photo);
    reflection.x = photo.x;
    // Flipped about its own top edge, which then sits just below the photo's bottom.
    reflection.y = photo.y + 2 * photo.sy * photoHeight + 4;
    reflection.sx = photo.sx;
    reflection.sy = -photo.sy;
    reflection.red = 0.55;
    reflection.green = 0.7;
    reflection.blue = 1.0;
    reflection.alpha = 0.6;
    reflection.filter = 1;
    reflection.ConnectRenderSlot(mainSlot, 1);

    sceneSprite = torvan.Sprite();
    sceneSprite.Initialize(scene, 0, 0, kWidth, kHeight);
    sceneSprite.sx = 1280.0 / kWidth;
    sceneSprite.sy = 720.0 / kHeight;
    sceneSprite.blend = 0;
    sceneSprite.ConnectRenderSlot(frontSlot, -1001);

    bloom = torvan.Filter();
    bloom.InitBloom(scene, 320, 3, 12.0, 0.8, reference ? 1.0 : 0.5, 0.6);
    bloom.ConnectRenderSlot(frontSlot, -1000);
  }

  function Report() {
    return "render target " + kWidth + "x" + kHeight + ", bloom over 3 levels, photo reflected\n";
  }
};
