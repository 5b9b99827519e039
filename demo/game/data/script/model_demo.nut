// The demo's 3D model: a skinned tube with a take of two clips, loaded into an AnimationSet3D on the job
// thread while the frames go on. It is only loaded here; the report says whether it arrived and how
// many frames that took.
//
// VEMRA_DEMO_REFERENCE set: the model loads at once, so the report does not depend on the machine.

::ModelDemo <- {
  reference = getenv("VEMRA_DEMO_REFERENCE") != null,
  set = null,
  result = null,
  startFrame = 0,
  framesTaken = 0,
  frame = 0,

  function Start() {
    set = torvan.AnimationSet3D();
    startFrame = frame;
    if (reference) {
      result = set.Load(1, "data/model/tube.msh", "data/model/tube.tak");
      return;
    }
    local demo = this;
    set.LoadBackground(1, "data/model/tube.msh", "data/model/tube.tak", function(loaded) {
      demo.result = loaded;
      demo.framesTaken = demo.frame - demo.startFrame;
    });
  }

  function Update(frames) {
    frame = frames;
  }

  function Report() {
    if (result == null) return "model load: still running\n";
    return "model load: " + result + ", " + framesTaken + " frames\n";
  }
};
