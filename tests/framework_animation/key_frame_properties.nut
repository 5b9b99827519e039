// Animation2DKeyFrameData takes read-only properties from BindFrameVariable (indices 0-23) and
// BindFrameFlag (0-1); other indices add nothing, so reading such a name fails. `frame` is a key frame
// the test pushes; the outcome goes to ::result.
local keyFrame = torvan.Animation2DKeyFrameData;
keyFrame.BindFrameVariable("last", 23);
keyFrame.BindFrameVariable("first", 0);
keyFrame.BindFrameVariable("beyond", 24);
keyFrame.BindFrameVariable("negative", -1);
keyFrame.BindFrameFlag("word", 1);
keyFrame.BindFrameFlag("none", 2);

local absent = [];
foreach (name in ["beyond", "negative", "none"]) {
  try {
    local value = frame[name];
  } catch (error) {
    absent.append(name);
  }
}
local readOnly = false;
try {
  frame.last = 4;
} catch (error) {
  readOnly = true;
}
::result <- frame.last + "," + frame.first + "," + frame.word + "," + absent.len() + "," + readOnly;
