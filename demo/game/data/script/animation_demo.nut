// The demo's 2D animation set: data/anim/hero.anm (a walking figure over a four-cell sheet, written by
// vemra-assets) is loaded twice, once at once with Load and once on the job thread with LoadBackground
// while the frames go on. The report gives both results, the takes each set reached and how many frames
// the background load took.
//
// VEMRA_DEMO_REFERENCE set: the second set loads with Load too, so the report does not depend on the
// machine.

::AnimationDemo <- {
  reference = getenv("VEMRA_DEMO_REFERENCE") != null,
  kPath = "data/anim/hero.anm",
  set = null,
  background = null,
  loaded = null,
  backgroundLoaded = null,
  startFrame = 0,
  framesTaken = 0,
  frame = 0,

  function Start() {
    set = torvan.AnimationSet2D();
    loaded = set.Load(kPath, null);
    background = torvan.AnimationSet2D();
    startFrame = frame;
    if (reference) {
      backgroundLoaded = background.Load(kPath, null);
      return;
    }
    local demo = this;
    background.LoadBackground(kPath, null, function(result) {
      demo.backgroundLoaded = result;
      demo.framesTaken = demo.frame - demo.startFrame;
    });
  }

  function Update(frames) {
    frame = frames;
  }

  function Report() {
    local report = "animation set load: " + loaded + "\n";
    if (backgroundLoaded == null) return report + "animation set background load: still running\n";
    return report + "animation set background load: " + backgroundLoaded + ", " + framesTaken + " frames\n";
  }
};

// Takes built from property descriptions, and the hero of the older set format. The coin (take 1)
// shows every 32 x 32 cell of the generated sheet data/anim/coin_sheet.png for 4 frames each; the
// sparkle (take 2) shows the pictures of the packed folder data/anim/sparkle/ whose names match
// sparkle_<digit>.png, leaving its preview.png out, for 3 frames each. data/anim/hero_old.anm is the
// hero as a version-16 file. The report gives the results; a sparkle with index 6 is refused because
// the pattern found five pictures.
//
// The three are drawn right of the hero at twice their size, each by an AnimationController2D in the
// "main" slot after its camera: the coin, the sparkle and the old hero's walk (take 1). The report
// gives each controller's frame and key frame. VEMRA_DEMO_REFERENCE set: each is updated
// kReferenceUpdates times at start-up and then stands still.
::AnimationTakesDemo <- {
  reference = getenv("VEMRA_DEMO_REFERENCE") != null,
  kOrder = 11,
  kReferenceUpdates = 36,
  controllers = null,
  takes = null,
  oldHero = null,
  coin = null,
  sparkle = null,
  sparkleSix = null,
  oldHeroLoaded = null,

  function Start() {
    takes = torvan.AnimationSet2D();
    local coinTake = torvan.Animation2DProperty();
    coinTake.textureName = "data/anim/coin_sheet.png";
    coinTake.id = 1;
    coinTake.width = 32;
    coinTake.height = 32;
    coinTake.offset_x = 16;
    coinTake.offset_y = 16;
    coinTake.index = null;
    coinTake.frame = 4;
    coin = takes.Create(coinTake);

    local sparkleTake = torvan.Animation2DProperty();
    sparkleTake.textureName = "data/anim/sparkle";
    sparkleTake.regex = @"sparkle_\d\.png";
    sparkleTake.id = 2;
    sparkleTake.offset_x = 12;
    sparkleTake.offset_y = 12;
    sparkleTake.blend = 2;
    sparkleTake.frame = 3;
    sparkle = takes.Create(sparkleTake);
    sparkleTake.index = 6;
    sparkleSix = takes.Create(sparkleTake);

    oldHero = torvan.AnimationSet2D();
    oldHeroLoaded = oldHero.Load("data/anim/hero_old.anm", null);
  }

  function Setup(mainSlot) {
    controllers = {
      coin = Play(takes, 1, 500, 290, mainSlot),
      sparkle = Play(takes, 2, 570, 290, mainSlot),
      hero_old = Play(oldHero, 1, 540, 366, mainSlot)
    };
  }

  function Play(set, take, x, y, slot) {
    local controller = torvan.AnimationController2D();
    controller.Init(set);
    controller.SetMotion(take, 0);
    controller.ConnectRenderSlot(slot, kOrder);
    local world = torvan.Matrix();
    world.SetScaling(2, 2, 1);
    world.Translate(x, y, 0);
    controller.SetWorldTransform(world);
    if (reference)
      for (local i = 0; i < kReferenceUpdates; ++i) controller.Update();
    return controller;
  }

  function Update(frames) {
    if (reference || controllers == null) return;
    foreach (controller in controllers) controller.Update();
  }

  function Report() {
    local report = "animation takes from properties: coin sheet " + coin + ", sparkle folder " + sparkle +
        " (index 6 refused: " + !sparkleSix + ")\n" + "animation hero_old.anm load: " + oldHeroLoaded + "\n";
    if (controllers == null) return report;
    local separator = "animation takes drawn: ";
    foreach (name in ["coin", "sparkle", "hero_old"]) {
      local controller = controllers[name];
      report += separator + name + " frame " + controller.frame + ", keyFrame " + controller.keyFrame;
      separator = "; ";
    }
    return report + "\n";
  }
};

// The hero on screen: an AnimationController2D plays hero.anm's take 3, which shows every layer kind,
// in the "main" slot after its camera, walking a little to and fro at twice its size. The skinned tube
// of the model demo takes its texture from it (SetMaterialByName). The report gives the controller's
// frame, key frame, take length and key-frame point 0.
//
// VEMRA_DEMO_REFERENCE set: the controller shows one fixed frame and is never updated.

::HeroControllerDemo <- {
  reference = getenv("VEMRA_DEMO_REFERENCE") != null,
  kMotion = 3,
  kReferenceFrame = 13,
  kOrder = 10,
  kTubeMaterial = "data/model/tube.mat",
  controller = null,
  playing = false,
  world = null,

  // `set`: the loaded hero set; `model`: the model demo, whose tube takes the hero's texture.
  function Setup(mainSlot, set, model) {
    controller = torvan.AnimationController2D();
    controller.Init(set);
    playing = controller.SetMotion(kMotion, 0);
    controller.ConnectRenderSlot(mainSlot, kOrder);
    world = torvan.Matrix();
    Place(0);
    if (reference) controller.frame = kReferenceFrame;
    if (model != null) model.SetMaterial(kTubeMaterial, controller);
  }

  function Place(frame) {
    world.SetScaling(2, 2, 1);
    world.Translate(275 + 24 * sin(frame * 0.05), 335, 0);
    controller.SetWorldTransform(world);
  }

  function Update(frames) {
    if (reference || controller == null) return;
    Place(frames);
    controller.Update();
  }

  function Report() {
    if (!playing) return "animation controller: not playing\n";
    return "animation controller: frame " + controller.frame + ", keyFrame " + controller.keyFrame +
           ", frame_total " + controller.frame_total + ", point (" + controller.GetFramePointX(0) + ", " +
           controller.GetFramePointY(0) + ")\n";
  }
};

// The controller kinds, in the header strip right of the bitmap-font line, in the "main" slot after its
// camera:
// - a comet: an AnimationControllerTrail over hero_old.anm (version 16; its walk's first part is a
//   sprite, whose picture the ribbon shows) flying a loop, leaving a ribbon of its last 40 points;
// - a stencil pair from data/anim/controller_kinds.anm: a faint disc in write mode and a striped panel
//   in test mode partnered with it, so the stripes show only inside the disc; both drift, apart;
// - a dynamic controller over the same set's ring whose script pulses `radius1`.
// The report gives the comet's ribbon state, the pair's modes and the ring's radii.
// VEMRA_DEMO_REFERENCE set: every motion is run kReferenceSteps steps at start-up and then stands still.
::ControllerKindsDemo <- {
  reference = getenv("VEMRA_DEMO_REFERENCE") != null,
  kOrder = 12,
  kReferenceSteps = 40,
  kSetPath = "data/anim/controller_kinds.anm",
  set = null,
  oldHero = null,
  loaded = null,
  oldLoaded = null,
  comet = null,
  disc = null,
  panel = null,
  ring = null,
  world = null,
  step = 0,

  function Start() {
    set = torvan.AnimationSet2D();
    loaded = set.Load(kSetPath, null);
    oldHero = torvan.AnimationSet2D();
    oldLoaded = oldHero.Load("data/anim/hero_old.anm", null);
  }

  function Setup(mainSlot) {
    world = torvan.Matrix();
    comet = torvan.AnimationControllerTrail();
    comet.Init(oldHero);
    comet.SetMotion(1, 0);
    comet.width = 16;
    comet.length = 40;
    comet.ConnectRenderSlot(mainSlot, kOrder);

    disc = torvan.AnimationControllerStencil();
    disc.Init(set);
    disc.SetMotion(1, 0);
    disc.is_write = true;
    disc.ConnectRenderSlot(mainSlot, kOrder);
    panel = torvan.AnimationControllerStencil();
    panel.Init(set);
    panel.SetMotion(2, 0);
    panel.is_equal = true;
    panel.stencil = disc;
    // After the disc: the test reads what the disc stamped this frame.
    panel.ConnectRenderSlot(mainSlot, kOrder + 1);

    ring = torvan.AnimationControllerDynamic();
    ring.Init(set);
    ring.SetMotion(3, 0);
    ring.left = 32;
    ring.width = 32;
    ring.height = 32;
    ring.radius0 = 10;
    ring.vertex_red0 = 0.5;
    ring.vertex_green0 = 0.9;
    ring.vertex_blue0 = 1.0;
    ring.vertex_alpha0 = 0.9;
    ring.vertex_red1 = 0.3;
    ring.vertex_green1 = 0.5;
    ring.vertex_blue1 = 1.0;
    ring.vertex_alpha1 = 0.0;
    ring.ConnectRenderSlot(mainSlot, kOrder);

    Place(0);
    if (reference)
      for (local i = 1; i <= kReferenceSteps; ++i) Step(i);
  }

  function Place(frame) {
    local t = frame * 0.06;
    world.SetIdentity();
    world.Translate(870 + 50 * sin(t), 40 + 14 * sin(2 * t), 0);
    comet.SetWorldTransform(world);
    world.SetIdentity();
    world.Translate(1000 + 10 * sin(frame * 0.04), 40, 0);
    disc.SetWorldTransform(world);
    world.SetIdentity();
    world.Translate(1000 + 22 * sin(frame * 0.025 + 1), 40, 0);
    panel.SetWorldTransform(world);
    world.SetIdentity();
    world.Translate(1080, 40, 0);
    ring.SetWorldTransform(world);
    ring.radius1 = 20 + 6 * sin(frame * 0.1);
  }

  function Step(frame) {
    step = frame;
    Place(frame);
    foreach (controller in [comet, disc, panel, ring]) controller.Update();
  }

  function Update(frames) {
    if (reference || comet == null) return;
    Step(frames);
  }

  function Report() {
    local report = "controller kinds loads: controller_kinds.anm " + loaded + ", hero_old.anm " + oldLoaded + "\n";
    if (comet == null) return report;
    return report + "controller kinds: comet length " + comet.length + ", width " + comet.width +
           "; stencil disc write " + disc.is_write + ", panel equal " + panel.is_equal + "; ring radius0 " +
           ring.radius0 + ", radius1 " + format("%.2f", ring.radius1) + " after " + step + " steps\n";
  }
};
