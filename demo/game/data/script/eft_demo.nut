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

// Effects that follow things: an EffectActor (effect.CreateActor) hung on the hero's controller with
// rotation, its particles (demo_particle.eft) trailing the hero as it walks, and a second one playing
// demo_trail.eft that the script moves through its x and y on a small loop under the purple panel. The
// report gives each actor's position and the id of the group it holds (0 once the group has ended).
::EffectActorDemo <- {
  kParticleId = 2,
  kTrailId = 3,
  kOrder = 110,
  kLoop = [900, 415, 60, 10],  // centre x, y, radius x, y
  follower = null,
  mover = null,

  function Setup(slot, heroController) {
    local at = torvan.Vector3();
    follower = torvan.effect.CreateActor(kParticleId, at, 1);
    if (follower != null) {
      // The offset goes through the hero's whole transform: (0, -10) lands 20 pixels above its origin.
      follower.SetParent(heroController, 0, -10, true);
      follower.ConnectRenderSlot(slot, kOrder);
    }
    at.x = kLoop[0];
    at.y = kLoop[1];
    mover = torvan.effect.CreateActor(kTrailId, at, 1);
    if (mover != null) mover.ConnectRenderSlot(slot, kOrder + 1);
  }

  function Update(step) {
    if (mover == null) return;
    local t = step * 0.1;
    mover.x = kLoop[0] + kLoop[2] * sin(t);
    mover.y = kLoop[1] + kLoop[3] * sin(2 * t);
  }

  function Describe(name, actor) {
    if (actor == null) return name + " not made";
    return name + " at (" + format("%.1f", actor.x) + ", " + format("%.1f", actor.y) + ", " +
           format("%.1f", actor.z) + "), group " + actor.groupId;
  }

  function Report() {
    return "effect actors: " + Describe("hero follower", follower) + "; " + Describe("script mover", mover) +
           "\n";
  }
};

// hero.anm's take 4: a short walk whose effect layer plays the particle definition from key frame 3 and
// stops it from key frame 10 on. An AnimationController2D plays it once above the brown square, updated
// every frame in reference runs too (an effect layer pauses while its controller stands still). The
// report gives the controller frames at which the layer's key frames began and the live effect groups
// just before and after the start.
::HeroBurstDemo <- {
  kMotion = 4,
  kOrder = 10,
  kStartKey = 3,
  kStopKey = 10,
  controller = null,
  playing = false,
  groupsBefore = null,
  groupsAfter = null,
  startedAt = null,
  stoppedAt = null,

  function Setup(slot, set) {
    controller = torvan.AnimationController2D();
    controller.Init(set);
    playing = controller.SetMotion(kMotion, 0);
    controller.ConnectRenderSlot(slot, kOrder);
    local world = torvan.Matrix();
    world.SetScaling(2, 2, 1);
    world.Translate(630, 250, 0);
    controller.SetWorldTransform(world);
  }

  function Update(step) {
    if (!playing) return;
    local groups = torvan.effect.GetStats().groups;
    controller.Update();
    if (startedAt == null && controller.keyFrame >= kStartKey) {
      startedAt = controller.frame;
      groupsBefore = groups;
      groupsAfter = torvan.effect.GetStats().groups;
    }
    if (stoppedAt == null && controller.keyFrame >= kStopKey) stoppedAt = controller.frame;
  }

  function Report() {
    if (!playing) return "effect layer: take " + kMotion + " not playing\n";
    return "effect layer: key frame " + kStartKey + " at frame " + startedAt + ", key frame " + kStopKey +
           " at frame " + stoppedAt + "; live groups " + groupsBefore + " before the start, " + groupsAfter +
           " after\n";
  }
};
