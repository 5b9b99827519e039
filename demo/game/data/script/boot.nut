// The demo game. It counts frames, keeps a small save table between runs and, in a non-interactive
// run, ends itself after a number of frames and writes what it did to demo_report.txt. What is drawn
// is decided by data/script/draw.nut in the drawing machine.
//
// How long it runs: the environment variable VEMRA_DEMO_FRAMES, else ExitAfterFrames in the [demo]
// section of demo.ini next to the program; 0 or nothing runs until the window is closed.

local saveName = "demo_save.dat";
local reportName = "demo_report.txt";

local function ExitAfterFrames() {
  local fromEnvironment = getenv("VEMRA_DEMO_FRAMES");
  if (fromEnvironment != null) {
    try {
      return fromEnvironment.tointeger();
    } catch (error) {
      return 0;
    }
  }
  return torvan.GetPrivateProfileInt("demo", "ExitAfterFrames", 0, "demo.ini");
}

local function WriteText(path, text) {
  local out = file(path, "wb");
  foreach (character in text) out.writen(character, 'b');
  out.close();
}

torvan.CompileFile("data/script/input_demo.nut", getroottable());
torvan.CompileFile("data/script/replay_demo.nut", getroottable());
torvan.CompileFile("data/script/sound_demo.nut", getroottable());
SoundDemo.Start();
torvan.CompileFile("data/script/name_entry_demo.nut", getroottable());
torvan.CompileFile("data/script/sprite_demo.nut", getroottable());
torvan.CompileFile("data/script/text_demo.nut", getroottable());
torvan.CompileFile("data/script/model_demo.nut", getroottable());
ModelDemo.Start();
torvan.CompileFile("data/script/effects_demo.nut", getroottable());
torvan.CompileFile("data/script/animation_demo.nut", getroottable());
AnimationDemo.Start();
AnimationTakesDemo.Start();
ControllerKindsDemo.Start();
torvan.CompileFile("data/script/actor_demo.nut", getroottable());
torvan.CompileFile("data/script/companions_demo.nut", getroottable());
ActorDemo.Start();
ActorManagerDemo.Start();
torvan.CompileFile("data/script/net_demo.nut", getroottable());
NetDemo.Start();
torvan.CompileFile("data/script/eft_demo.nut", getroottable());
EftDemo.Start();
torvan.CompileFile("data/script/message_demo.nut", getroottable());
MessageDemo.Start(NetDemo.server);

// Drawing: the script, four command slots in the order it runs them, a camera for the main one.
local graphics = torvan.graphics;
local drawingLoaded = graphics.CompileFile("data/script/draw.nut");
graphics.CreateCommandSlot("back");
local mainSlot = graphics.CreateCommandSlot("main");
local modelSlot = graphics.CreateCommandSlot("model");
local frontSlot = graphics.CreateCommandSlot("front");
local camera = torvan.Camera2D();
camera.ConnectRenderSlot(mainSlot, 0);
// The model's Camera3D runs between the two: "front" needs the 2D camera back first.
camera.ConnectRenderSlot(frontSlot, -2000);
// The main scene is drawn into the effects demo's render target, the panels with it at its scale.
SpriteDemo.Setup(mainSlot, mainSlot, EffectsDemo.Scale());
EffectsDemo.Setup(mainSlot, frontSlot, SpriteDemo.photo, SpriteDemo.textures.photo.height);
TextDemo.Setup(frontSlot);
// The hero first: the model takes its material before it plays, as it does when it loads late.
HeroControllerDemo.Setup(mainSlot, AnimationDemo.set, ModelDemo);
ModelDemo.Setup(modelSlot, EffectsDemo.scene);
AnimationTakesDemo.Setup(mainSlot);
ControllerKindsDemo.Setup(mainSlot);
ActorManagerDemo.Setup(mainSlot, modelSlot, camera);
EftDemo.Setup(mainSlot, camera);
EffectActorDemo.Setup(mainSlot, HeroControllerDemo.controller);
HeroBurstDemo.Setup(mainSlot, AnimationDemo.set);
graphics.SetRenderFunction("Render");

// The collision world over the 1280 x 720 field; while no actor is in it a ray across it hits nothing.
local world = torvan.World2D();
world.Init(0, 0, 0, 1280, 720, 0);
local rayFrom = torvan.Vector3();
local rayTo = torvan.Vector3();
rayFrom.y = rayTo.y = 360;
rayTo.x = 1280;
local worldRay = world.RayTest(null, rayFrom, rayTo, -1);

local save = { runs = 0, frames = 0, fps = 0 };
local loaded = torvan.LoadTable(saveName, save);
save.runs += 1;

local exitAfter = ExitAfterFrames();
local frames = 0;
local bestFps = 0;

local function Finish() {
  save.frames = frames;
  save.fps = bestFps;
  local saved = torvan.SaveTable(saveName, save);
  local check = { runs = 0, frames = 0, fps = 0 };
  local reloaded = torvan.LoadTable(saveName, check) && check.runs == save.runs && check.frames == frames;
  local report = "";
  report += "save table " + saveName + ": " + (loaded ? "loaded" : "new") + ", run " + save.runs + "\n";
  report += "frames run: " + frames + "\n";
  report += "best frames per second: " + bestFps + "\n";
  report += "save table written: " + saved + ", read back: " + reloaded + "\n";
  report += InputDemo.Report();
  report += ReplayDemo.Report();
  report += NameEntryDemo.Report();
  report += SpriteDemo.Report();
  report += TextDemo.Report();
  report += ModelDemo.Report();
  report += EffectsDemo.Report();
  report += AnimationDemo.Report();
  report += AnimationTakesDemo.Report();
  report += HeroControllerDemo.Report();
  report += ControllerKindsDemo.Report();
  report += ActorDemo.Report();
  report += ActorManagerDemo.Report();
  report += "drawing script loaded: " + drawingLoaded + ", camera " + camera.width + "x" + camera.height + "\n";
  report += "collision world 1280x720, ray across it: " + worldRay + "\n";
  report += SoundDemo.Report();
  report += NetDemo.Report();
  report += EftDemo.Report();
  report += EffectActorDemo.Report();
  report += HeroBurstDemo.Report();
  report += MessageDemo.Report();
  WriteText(reportName, report);
  SoundDemo.Finish();
  ExitGame();
}

torvan.SetUpdateFunction(function() {
  frames += 1;
  InputDemo.Update(frames);
  ReplayDemo.Update(frames);
  SoundDemo.Update(frames);
  NameEntryDemo.Update(frames);
  SpriteDemo.Update(frames);
  TextDemo.Update(frames);
  ModelDemo.Update(frames);
  AnimationDemo.Update(frames);
  HeroControllerDemo.Update(frames);
  AnimationTakesDemo.Update(frames);
  ControllerKindsDemo.Update(frames);
  ActorDemo.Update(frames);
  ActorManagerDemo.Update(frames);
  NetDemo.Update(frames);
  EftDemo.Update(frames);
  EffectActorDemo.Update(frames);
  HeroBurstDemo.Update(frames);
  local fps = GetFPS();
  if (fps > bestFps) bestFps = fps;
  if (exitAfter > 0 && frames >= exitAfter && NetDemo.MayExit(frames - exitAfter)) Finish();
});
