#pragma once
// The script functions that touch folders of the game: torvan.CreateDirectory, torvan.EnumFile and
// torvan.RegisterResourceDirectory (raw natives: they read their own arguments, missing = absent).
//
// Names are engine names (host/file_names boundary). CreateDirectory and EnumFile stay inside the game
// folder: an absolute path or one with a `..` component raises a script error naming the function.
//
// EnumFile result: an array with one table per folder entry, in the order the file system lists them:
//   name          the entry's name (engine form)
//   path          the folder path as given, `\`, the name (no `\` added after a trailing separator)
//   is_directory  bool
//   child         folders: the same array for the folder's entries (all depths); files: null
// Folders are never filtered; a file is listed only when the whole of its path matches the pattern
// (an ECMAScript regular expression). Entries whose names CP932 cannot spell are left out, and a
// symbolic link to a folder is listed with an empty child array, so no walk can loop.
#include "squirrel.h"

namespace Torvan {

// CreateDirectory(path) -> bool: true when the one folder was created; false when it exists already,
// its parent is missing, or path is not a string.
SQInteger ScriptCreateDirectory(HSQUIRRELVM vm);
// EnumFile(path, pattern = none) -> array (empty for a missing folder or a path that is not a string).
// An invalid pattern raises a script error.
SQInteger ScriptEnumFile(HSQUIRRELVM vm);
// RegisterResourceDirectory(folder) -> null: lets the current package set open loose files below
// folder. Nothing happens without a current set or when folder is not a string; a folder the set refuses
// (empty, root, absolute, with `..`) raises a script error.
SQInteger ScriptRegisterResourceDirectory(HSQUIRRELVM vm);

}  // namespace Torvan
