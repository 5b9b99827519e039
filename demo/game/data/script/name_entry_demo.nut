// The demo's name field: text entry opens at a fixed step (after the input view's own steps), the
// caption shows the name with "|" at the cursor while it is open, and Enter or Escape closes it. The
// report gives the name's CP932 bytes in hex, the name itself (CP932, as scripts hold text) and whether
// entry was finished.

::NameEntryDemo <- {
  openAtStep = 120,
  open = false,
  finishedAtStep = 0,
  name = "",

  function Update(step) {
    if (step == openAtStep) {
      torvan.SetIMEText("");
      torvan.BeginIME(true);
      open = true;
    }
    if (!open) return;
    local state = {};
    torvan.GetIMEState(state);
    name = state.text;
    SetWindowText("vemra demo - name: " + name.slice(0, state.cursor) + "|" + name.slice(state.cursor));
    if (torvan.IsFinishedIME()) {
      torvan.EndIME();
      open = false;
      finishedAtStep = step;
    }
  }

  function Hex(text) {
    local digits = "0123456789abcdef";
    local out = "";
    foreach (i, byte in text) {
      local b = byte & 0xff;
      out += (i > 0 ? " " : "") + digits.slice(b >> 4, (b >> 4) + 1) + digits.slice(b & 15, (b & 15) + 1);
    }
    return out;
  }

  function Report() {
    local report = "name field: CP932 " + (name == "" ? "(empty)" : Hex(name)) + "\n";
    report += "name field: text " + name + "\n";
    report += "name field: IsFinishedIME " + torvan.IsFinishedIME();
    if (finishedAtStep > 0) report += " (closed at step " + finishedAtStep + ")";
    return report + "\n";
  }
};
