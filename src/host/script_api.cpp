#include "host/script_api.h"

#include "host/core_functions.h"
#include "host/script_callbacks.h"
#include "host/value_classes.h"

namespace Torvan {

void InstallScriptAPI(Sqrat::Table torvan) {
  InstallScriptCallbacks(torvan.GetVM(), torvan.GetObject());
  RegisterCoreFunctions(torvan);
  RegisterValueClasses(torvan);
}

}  // namespace Torvan
