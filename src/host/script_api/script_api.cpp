#include "host/script_api/script_api.h"

#include "host/script_api/core_functions.h"
#include "host/script/script_callbacks.h"
#include "host/script_api/value_classes.h"

namespace Torvan {

void InstallScriptAPI(Sqrat::Table torvan) {
  InstallScriptCallbacks(torvan.GetVM(), torvan.GetObject());
  RegisterCoreFunctions(torvan);
  RegisterValueClasses(torvan);
}

}  // namespace Torvan
