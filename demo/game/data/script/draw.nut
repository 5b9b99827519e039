// The demo's drawing script. It runs in the drawing machine, whose root table holds the command slots
// the boot script made ("back", "main" with the camera, "model" with the 3D model, "front") and the
// drawing natives.
//
// VEMRA_DEMO_REFERENCE set: the bar stands still at a fixed phase, so every frame is the same picture.

local fixedPhase = getenv("VEMRA_DEMO_REFERENCE") != null;
local frame = 0;
local kPeriod = 240;

function Render() {
  Clear();
  SetZTest(false);
  SetZWrite(false);
  SetCulling(0);
  SetFilter(3);
  SetBlend(0);
  back.Execute();
  // The main scene goes into a render target, which "front" then writes over the whole back buffer. The
  // model is drawn into the same target, depth-tested; its slot ends the target.
  main.Execute();
  SetBlend(0);
  SetZTest(true);
  SetZWrite(true);
  model.Execute();
  SetZTest(false);
  SetZWrite(false);
  front.Execute();
  SetBlend(1);
  // The bar runs across the screen and back once a period; a paler copy trails it.
  local phase = fixedPhase ? 0.3 : (frame % kPeriod).tofloat() / kPeriod;
  frame += 1;
  local travel = phase < 0.5 ? phase * 2 : 2 - phase * 2;
  local x = 80 + travel * 960;
  DrawRect(x - 60, 300, x + 80, 420, 0.95, 0.55, 0.15, 0.35);
  DrawRect(x, 290, x + 160, 430, 0.95, 0.55, 0.15, 1.0);
  DrawRect(x + 20, 310, x + 140, 410, 1.0, 0.85, 0.4, 1.0);
}

// The overlay: a translucent panel with three markers, drawn after everything else.
function RenderFront() {
  SetBlend(1);
  DrawRect(24, 24, 424, 96, 0.0, 0.0, 0.0, 0.5);
  local colours = [[0.9, 0.2, 0.2], [0.2, 0.85, 0.3], [0.25, 0.45, 0.95]];
  foreach (i, c in colours) DrawRect(44 + i * 120, 40, 144 + i * 120, 80, c[0], c[1], c[2], 1.0);
}
