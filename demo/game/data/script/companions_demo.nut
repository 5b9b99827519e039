// The actors' companions, on ActorManagerDemo's hero and crates: a trail of the hero's past poses, a
// halo pulsing on the first crate, a sensor that sums the crates around the hero by direction, and a
// processing group that lifts the crates a little every step and counts the live ones. ActorManagerDemo
// makes one and steps it with its own steps; the report gives the count and the sensor's sums.

class ::ActorCompanionsDemo {
  kOrder = 11;  // just before the actors' own order: behind them
  afterimage = null;
  aura = null;
  sensor = null;
  crates = null;
  counted = 0;

  constructor(hero, crateList, slot) {
    afterimage = torvan.Afterimage();
    afterimage.Init(hero, 12, 3);
    afterimage.alpha = 0.7;
    afterimage.ConnectRenderSlot(slot, kOrder);
    aura = torvan.Aura();
    aura.Init(crateList[0], 30, 10, 1);
    aura.scale = 2.5;
    aura.blue = 0.4;
    aura.ConnectRenderSlot(slot, kOrder);
    sensor = torvan.Sensor();
    sensor.Init(hero, 40, 90, 200);
    crates = torvan.Actor2DProcGroup();
    foreach (crate in crateList) {
      sensor.Add(crate, 0, 0, 20, 1);
      crates.Add(crate);
    }
  }

  function Step() {
    afterimage.Update();
    aura.Update();
    sensor.Update();
    crates.Move(0, -0.25);
    local count = {n = 0};
    crates.Foreach(function(count) {
      count.n += 1;
    }, count);
    counted = count.n;
  }

  function Sums(get) {
    local text = "";
    for (local k = 0; k < 8; ++k) text += (k == 0 ? "" : " ") + get(k);
    return text;
  }

  function Report() {
    local s = sensor;
    return "actor companions: " + counted + " crates counted; sensor centre " + s.GetCenter() + ", inner "
        + Sums(@(k) s.GetInner(k)) + ", outer " + Sums(@(k) s.GetOuter(k)) + "\n";
  }
}
