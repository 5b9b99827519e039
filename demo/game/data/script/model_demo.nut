// The demo's 3D model: a skinned tube with a take of two clips, loaded into an AnimationSet3D on the job
// thread while the frames go on; the report says whether it arrived and how many frames that took. Once
// it is there an AnimationController3D plays its "bend" clip at speed 100 and turns it with the frame
// count. The "model" slot draws it with a Camera3D into the effects demo's render target: the target's
// end function moves to the end of the "model" slot, so the model gets the scene's bloom too.
//
// VEMRA_DEMO_REFERENCE set: the model loads at once and stands still after a fixed number of updates,
// so neither the report nor the picture depends on the machine.

::ModelDemo <- {
  reference = getenv("VEMRA_DEMO_REFERENCE") != null,
  set = null,
  result = null,
  startFrame = 0,
  framesTaken = 0,
  frame = 0,
  controller = null,
  camera = null,
  playing = false,
  kReferenceUpdates = 24,
  // Texture name -> the 2D controller its subsets take their texture from. SetMotion rebuilds the mesh
  // player with the mesh's own materials, so Play gives them again.
  materials = {},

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

  // The camera and the controller on `modelSlot`, drawing into `scene` (a render target whose begin
  // function runs earlier in the frame).
  function Setup(modelSlot, scene) {
    camera = torvan.Camera3D();
    camera.eye_x = 0;
    camera.eye_y = 2;
    camera.eye_z = -16;
    camera.at_x = 0;
    camera.at_y = 2;
    camera.at_z = 0;
    camera.up_x = 0;
    camera.up_y = 1;
    camera.ConnectRenderSlot(modelSlot, 0);
    controller = torvan.AnimationController3D();
    controller.ConnectRenderSlot(modelSlot, 1);
    scene.ConnectRenderSlot(modelSlot, 1000, false);
    if (reference && result) {
      Play();
      for (local i = 0; i < kReferenceUpdates; i += 1) Advance(kReferenceUpdates);
    }
  }

  function Play() {
    controller.SetAnimationSet(set);
    playing = controller.SetMotion(1, 0);  // clip 0 of the take: "bend"
    controller.speed = 100;
    foreach (name, material in materials) controller.SetMaterialByName(name, material);
  }

  // Subsets whose material texture is `name` take their texture from the 2D controller `material`,
  // now when the model plays, else once it does (it may still be loading).
  function SetMaterial(name, material) {
    materials[name] <- material;
    if (playing) controller.SetMaterialByName(name, material);
  }

  // One update: turned by the frame count, then moved left of the screen's middle and a little up.
  function Advance(turnFrame) {
    local world = torvan.Matrix();
    world.SetRotation(0, turnFrame * 0.02, 0);
    world.Translate(-3.7, 1.1, 0);
    controller.SetWorldTransform(world);
    controller.Update();
  }

  function Update(frames) {
    frame = frames;
    if (reference || controller == null) return;
    if (!playing && result) Play();
    if (playing) Advance(frames);
  }

  function Report() {
    if (result == null) return "model load: still running\n";
    local report = "model load: " + result + ", " + framesTaken + " frames\n";
    // The controller's frame counts its updates at speed 100.
    return report + "model playing: " + (playing && controller.frame > 0) + "\n";
  }
};
