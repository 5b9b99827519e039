// The demo's sound: music streamed in a loop through the "music" volume group, effects through the
// "effects" group. Z plays the click, X and the pad's buttons the chime; P fades music to 0.3 and
// effects to 0.5 over half a second, and P again brings both back.

::SoundDemo <- {
  music = torvan.VolumeController(),
  effects = torvan.VolumeController(),
  stream = null,
  click = torvan.SoundPlayer(),
  chime = torvan.SoundPlayer(),
  paused = false,
  lastButton = -1,
  held = {},  // DIK code -> held at the last update
  positions = "",
  played = "",
  opened = "",

  function Start() {
    stream = torvan.StreamingSoundPlayer();
    local musicOpen = stream.Open("data/sound/music.ogg", true);
    music.Add(stream);
    // Each effect alone is as loud as the music: at half volume the three together stay below full scale.
    click.SetVolume(0.5);
    chime.SetVolume(0.5);
    effects.Add(click);
    effects.Add(chime);
    opened = "music.ogg " + musicOpen + ", click.wav " + click.Open("data/sound/click.wav")
        + ", chime.wav " + chime.Open("data/sound/chime.wav");
    stream.Play();
  }

  function PlayEffect(name, player, step) {
    player.Play(true);
    played += " " + name + "@" + step;
  }

  // True on the update at which `key` goes down.
  function Pressed(key) {
    local down = torvan.IsKeyDown(key);
    local was = key in held && held[key];
    held[key] <- down;
    return down && !was;
  }

  function Update(step) {
    if (Pressed(44)) PlayEffect("click", click, step);
    if (Pressed(45)) PlayEffect("chime", chime, step);
    local button = torvan.GetPadButtonState();
    if (button >= 0 && button != lastButton) PlayEffect("chime", chime, step);
    lastButton = button;
    if (Pressed(25)) {
      paused = !paused;
      music.Fade(paused ? 0.3 : 1.0, 500, 1.0);
      effects.Fade(paused ? 0.5 : 1.0, 500, 1.0);
      played += " " + (paused ? "pause" : "resume") + "@" + step;
    }
    if (step % 10 == 0 && stream != null) positions += format(" %d:%.3f", step, stream.GetPos());
  }

  // The music fades out over a second on its own; the script lets go of it at once.
  function Finish() {
    if (stream != null) stream.FadeBackground(1000, 1.0);
    stream = null;
  }

  function Report() {
    return "sounds opened: " + opened + "\n" + "music position (step:seconds):" + positions + "\n"
        + "effects and fades (name@step):" + played + "\n";
  }
};
