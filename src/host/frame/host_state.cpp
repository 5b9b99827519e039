#include "host/frame/host_state.h"

namespace App {

HostState& State() {
  static HostState state;
  return state;
}

}  // namespace App
