// The effects demo: the definitions and textures of data/effect (made by `vemra-assets effect`), played
// in the "main" slot, so the bloom takes them too, inside the area of the frame kept for effects: the
// right of the upper right panel. The effects camera follows the main Camera2D, so positions are pixels.
// A scripted key (F) holds every effect still for kHoldSteps steps with SetUpdateMask(0).
//
// Each effect kind adds its element here as it joins the engine; until then a definition loads and a
// request of it plays nothing.

::EftDemo <- {
  kHoldKey = 33,  // DIK code of F
  kHoldSteps = 30,
  // Filed under ids 1, 2, ...
  kEffects = ["demo_ring.eft", "demo_particle.eft", "demo_trail.eft", "demo_screen.eft", "demo_spark.eft"],
  kArea = [1040, 300, 1230, 395],  // left, top, right, bottom in pixels

  loads = null,  // [name, LoadEffect's answer]
  holdLeft = 0,

  function Start() {
    loads = [];
    foreach (i, name in kEffects) loads.append([name, torvan.effect.LoadEffect(name, i + 1)]);
  }

  function Setup(slot, camera) {
    torvan.effect.ConnectCamera(camera);
    local across = (kArea[2] - kArea[0]) / (kEffects.len() + 1);
    foreach (i, name in kEffects) {
      local at = torvan.Vector3();
      at.x = kArea[0] + across * (i + 1);
      at.y = (kArea[1] + kArea[3]) / 2;
      torvan.effect.Create(i + 1, at, null, slot, 100 + i, 1);
    }
  }

  // Mask 0 from the step the key is first seen, for kHoldSteps update steps of the engine.
  function Update(step) {
    if (holdLeft > 0) {
      holdLeft -= 1;
      if (holdLeft == 0) torvan.effect.SetUpdateMask(0xFFFFFFFF);
    } else if (torvan.IsKeyDown(kHoldKey)) {
      holdLeft = kHoldSteps;
      torvan.effect.SetUpdateMask(0);
    }
  }

  function Report() {
    local stats = torvan.effect.GetStats();
    local text = "effects:";
    foreach (i, load in loads) text += (i == 0 ? " " : ", ") + "LoadEffect " + load[0] + " " + load[1];
    text += "; textures filed " + stats.textures + ", live groups " + stats.groups + ", registrations in the last frame " +
            stats.draws + ", paused steps " + stats.pausedSteps + ", particles " + stats.particles + "\n";
    return text;
  }
};
