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
