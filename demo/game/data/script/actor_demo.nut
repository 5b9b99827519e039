// A bare actor: Actor2D() without a manager, so without controller, group or picture. A speed task adds
// 0.5 to its x velocity on each update, a count callback runs on its first three updates, and a static
// variable shared by every actor counts the frames. The demo moves it by its velocity itself (groups do
// that for the manager's actors) and reports where it got.

::ActorDemo <- {
  actor = null,
  callbackCalls = 0,

  function Start() {
    torvan.Actor2D.DefineStaticVariable("actorDemoFrames", 0);
    actor = torvan.Actor2D();
    actor.SetTaskAddSpeed(0.5, 0);
    local demo = this;
    actor.SetCallbackCount(function() {
      demo.callbackCalls += 1;
    }, 3, true);
  }

  function Update(frames) {
    actor.Update();
    actor.x += actor.vx;
    actor.actorDemoFrames += 1;
  }

  function Report() {
    return "actor demo: x " + actor.x + ", " + callbackCalls + " callback calls, static variable "
        + torvan.actor2d_static_variable.actorDemoFrames + "\n";
  }
};

// The actors' main road: an Actor2DManager loads data/anim/actors.anm (a hero walk, a crate, a wall; the
// crate's badge samples the global animation of reference take 0) and, into the same set, the version-16
// hero_old.anm, whose walk the trail actor's ribbon takes its picture from; the 3D actor shows the demo
// tube's mesh (LoadMesh). The hero, a Hero (a DerivedClass of Actor2D), and six crates move towards each
// other between two walls in the group made first, with collisionMask set, so sweeps stop them and
// slide them along walls and crates; the group's onHitActor and ContactTest count the touches, and
// SetCallbackOnScreen(f, 16, false) releases whatever leaves the screen (the spark, shot upwards).
// The 2D actors draw in "main" after its camera, the 3D actor in "model" after the Camera3D.
//
// The game calls manager.Update() and group.Update() itself; nothing joins the frame loop. The report
// gives the hits, the contacts, the releases, every final position and whether two crates overlap.
// VEMRA_DEMO_REFERENCE set: kReferenceUpdates updates run at start-up, then the scene stands still.

::Hero <- torvan.Actor2D.DerivedClass();

::ActorManagerDemo <- {
  reference = getenv("VEMRA_DEMO_REFERENCE") != null,
  kReferenceUpdates = 60,
  kOrder = 12,
  kModelOrder = 2,
  kSolid = 1,  // callbackGroup, collisionMask and callbackMask of everything that collides
  kHero = 10,
  kCrate = 11,
  kWall = 12,
  kOldWalk = 1,
  kTube = 1,
  group = null,
  world = null,
  manager = null,
  hero = null,
  crates = null,
  trail = null,
  model = null,
  companions = null,
  oldLoaded = false,
  loaded = false,
  meshLoaded = false,
  hits = 0,
  contacts = 0,
  released = 0,

  function Start() {
    group = torvan.Actor2DGroup();
    world = torvan.World2D();
    world.Init(0, 0, 0, 1280, 720, 0);
    group.SetWorld(world);
    group.SetUpdateType(0);  // interleaved: each actor updates, sweeps, slides and contact-tests in turn
    manager = torvan.Actor2DManager();
    // The older file first: the newer one's reference takes then drive the global animations.
    oldLoaded = manager.LoadAnimationData("data/anim/hero_old.anm", null);
    loaded = manager.LoadAnimationData("data/anim/actors.anm", null);
    meshLoaded = manager.LoadMesh(kTube, "data/model/tube.msh");
    manager.SetGroup(group);
  }

  function Setup(mainSlot, modelSlot, camera) {
    group.SetCamera(camera);
    local demo = this;
    group.SetOnHitActorCallbackFunction(this, function(actor, other, points) {
      demo.hits += 1;
    });
    foreach (x in [860, 1220]) Place(manager.CreateActor2D(null, x, 300, 1, null, null), kWall, mainSlot);
    hero = manager.CreateActor2D(Hero, 890, 300, 1, function(speed) {
      this.vx = speed;
      this.vy = 0.6;
    }, 3.0);
    Move(Place(hero, kHero, mainSlot));
    crates = [];
    foreach (c in [[1000, 280, -1.0, 0.3], [1070, 280, -2.0, 0], [1140, 280, -2.5, -0.3],
                   [980, 330, -1.5, 0.5], [1060, 330, -3.0, -0.2], [1150, 330, -1.0, 0]]) {
      local crate = hero.CreateActor2D(null, c[0], c[1], 1, null, null);
      crate.vx = c[2];
      crate.vy = c[3];
      crates.append(Move(Place(crate, kCrate, mainSlot)));
    }
    companions = ::ActorCompanionsDemo(hero, crates, mainSlot);
    trail = manager.CreateActor2DTrail(null, 690, 392, 1, null, null);
    trail.SetMotion(kOldWalk, 0);
    trail.anime.length = 24;
    trail.anime.width = 10;
    trail.vx = 4.5;
    trail.vy = -0.4;
    trail.ConnectRenderSlot(mainSlot, kOrder);
    Move(trail);
    local spark = manager.CreateActor2DDynamic(null, 760, 200, 1, null, null);
    spark.SetMotion(kCrate, 0);
    spark.vy = -12;
    Move(spark);
    // In the Camera3D's units: small, top right of the screen.
    model = manager.CreateActor3D(null, 10, 4.3, 1, null, null);
    model.sx = model.sy = model.sz = 0.4;
    model.Warp(model.x, model.y);  // takes the scaling into its world transform
    model.SetMotion(kTube, 0);
    model.ConnectRenderSlot(modelSlot, kModelOrder);
    if (reference)
      for (local i = 0; i < kReferenceUpdates; ++i) Step();
  }

  // Plays `take`, collides with everything solid and draws in `slot`.
  function Place(actor, take, slot) {
    actor.SetMotion(take, 0);
    actor.callbackGroup = actor.collisionMask = actor.callbackMask = kSolid;
    actor.ConnectRenderSlot(slot, kOrder);
    return actor;
  }

  // Moves by its velocity on every group update, and is released once it is 16 pixels off screen.
  function Move(actor) {
    local demo = this;
    actor.SetUpdateFunction(function() {
      return true;
    });
    actor.SetCallbackOnScreen(function() {
      Release();
      demo.released += 1;
      return true;
    }, 16, false);
    return actor;
  }

  function Step() {
    manager.Update();
    group.Update();
    companions.Step();
    group.CacheContactTest();
    local demo = this;
    group.ContactTest(kSolid, kSolid, this, function(a, b, point) {
      demo.contacts += 1;
    });
  }

  function Update(frames) {
    if (!reference && crates != null) Step();
  }

  function Overlapping() {
    foreach (i, a in crates)
      foreach (j, b in crates)
        if (i < j && a.left + 1 < b.right && b.left + 1 < a.right && a.top + 1 < b.bottom && b.top + 1 < a.bottom)
          return true;
    return false;
  }

  function Position(actor) {
    return format("(%.1f, %.1f)", actor.x, actor.y);
  }

  function Report() {
    local report = "actor manager loads: actors.anm " + loaded + ", hero_old.anm " + oldLoaded + ", tube mesh "
        + meshLoaded + "\n";
    if (crates == null) return report;
    report += "actor manager: hits " + hits + ", contact pairs " + contacts + ", released " + released
        + ", group size " + group.GetSize() + "\n";
    report += "actor manager positions: hero " + Position(hero) + ", crates";
    foreach (crate in crates) report += " " + Position(crate);
    report += ", trail " + Position(trail) + "\n";
    report += companions.Report();
    return report + "actor manager crates overlapping: " + Overlapping() + "\n";
  }
};
