#pragma once

// The file-name boundary between the engine and the Linux file system.
//
// Engine names keep the form game data uses: `\` (or `/`) as separator, any letter case, Shift-JIS
// (CP932) bytes. Linux paths are UTF-8 with `/`. Every engine component that touches the disk converts
// here, so the rest of the engine never sees a native path.
//
// Loose game files were authored on a case-insensitive file system, so when the exact converted path
// does not exist, each component is looked up again ignoring ASCII case (double-byte characters must
// match exactly). Components that cannot be found at all are kept as converted, so a name for a file
// that is about to be created still resolves its existing folders.

#include <optional>
#include <string>
#include <string_view>

namespace vemra::platform {

// `\` -> `/` and CP932 -> UTF-8, without touching the disk. nullopt when the bytes are not valid CP932
// (a lone lead byte, an unmapped code). A trail byte 0x5C inside a double-byte character is not a
// separator.
std::optional<std::string> EngineNameToNativeSpelling(std::string_view engineName);

// EngineNameToNativeSpelling plus the case-insensitive, component-by-component lookup described above.
std::optional<std::string> ResolveEngineName(std::string_view engineName);

// A name from the file system back into engine form: UTF-8 -> CP932, then `/` -> `\`. nullopt when the
// name holds a character CP932 cannot represent or a `\` (the engine could not open such a file by
// name).
std::optional<std::string> NativeNameToEngineName(std::string_view nativeName);

}  // namespace vemra::platform
