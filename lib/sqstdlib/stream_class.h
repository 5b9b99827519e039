// The native classes of the stream family. `stream` carries the shared methods (readblob, readn,
// writeblob, writen, seek, tell, len, eos, flush); `blob` and `file` derive from it. An instance's user
// pointer is its SQStream (null until constructed, or after a file is closed).
#pragma once

#include "library_support.h"
#include "sqstdio.h"

namespace sqstd {

extern const NativeClass kStreamClass;
extern const NativeClass kBlobClass;
extern const NativeClass kFileClass;

// The stream of the instance at idx, or null when it is not a live stream (never constructed, or a
// closed file).
SQStream* stream_at(HSQUIRRELVM v, SQInteger idx);

}  // namespace sqstd
