#pragma once
// torvan.GetPrivateProfileInt(section, key, default, file) and
// torvan.GetPrivateProfileString(section, key, default, file): INI values for scripts (raw natives).
//
// `file` is an engine name relative to the working folder (the game folder); an absolute one or one
// with a `..` component raises a script error. When section, key or file is missing or not a string,
// the default comes back. Otherwise the value is read as platform/private_profile.h reads it: a missing
// file, section or key gives the default, and a string value is cut to 255 bytes.
//   Int:    default is a number (a float truncated toward zero), anything else counts as 0
//   String: default is a string, anything else counts as ""
#include "squirrel.h"

namespace Torvan {

SQInteger ScriptGetPrivateProfileInt(HSQUIRRELVM vm);
SQInteger ScriptGetPrivateProfileString(HSQUIRRELVM vm);

}  // namespace Torvan
