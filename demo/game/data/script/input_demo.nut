// The demo's input view: the keys held and the pad count in the caption, and the update step at which
// each key (by DIK code) and pad button was first seen, for the report.

::InputDemo <- {
  keysSeen = {},     // DIK code -> first step
  buttonsSeen = {},  // button code -> first step
  caption = "",

  function Update(step) {
    local held = "";
    for (local key = 0; key < 256; key += 1) {
      if (!torvan.IsKeyDown(key)) continue;
      held += " " + key;
      if (!(key in keysSeen)) keysSeen[key] <- step;
    }
    local button = torvan.GetPadButtonState();
    if (button >= 0 && !(button in buttonsSeen)) buttonsSeen[button] <- step;
    local text = "vemra demo - keys:" + (held == "" ? " none" : held) + " - pads: " + torvan.GetPadNum();
    if (text != caption) {
      caption = text;
      SetWindowText(text);
    }
  }

  function Lines(label, seen) {
    local codes = [];
    foreach (code, step in seen) codes.append(code);
    codes.sort();
    local text = "";
    foreach (code in codes) text += label + " " + code + " first seen at step " + seen[code] + "\n";
    return text;
  }

  function Report() {
    return "pads: " + torvan.GetPadNum() + "\n" + Lines("key", keysSeen) + Lines("pad button", buttonsSeen);
  }
};
