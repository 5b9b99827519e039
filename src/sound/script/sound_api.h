#pragma once
// The sound script classes SoundPlayer, StreamingSoundPlayer and VolumeController.
#include <sqrat.h>

namespace Torvan {

// Binds the three classes, in that order, into `torvan`.
void RegisterSoundAPI(Sqrat::Table& torvan);

}  // namespace Torvan
