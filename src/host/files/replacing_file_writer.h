#pragma once

// Saves whole files so that a failed save never costs the previous content: the bytes go to a new
// temporary file in the same folder, which is flushed to the disk and then renamed over the target.
// A full disk, a missing folder or a failing rename give false, remove the temporary file and leave
// the old file as it was.

#include <cstddef>
#include <string_view>

namespace Torvan {

// `engineName`: an engine file name (converted at the file-name boundary like Brel::FileWriter's).
bool ReplaceFileContents(std::string_view engineName, const void* data, std::size_t size);

}  // namespace Torvan
