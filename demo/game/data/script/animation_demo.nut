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
