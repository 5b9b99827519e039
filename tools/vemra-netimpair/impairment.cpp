#include "impairment.h"

namespace netimpair {

std::string Counts::Json() const {
  return "{\"received\":" + std::to_string(received) + ",\"sent\":" + std::to_string(sent) +
         ",\"lost\":" + std::to_string(lost) + ",\"duplicated\":" + std::to_string(duplicated) +
         ",\"reordered\":" + std::to_string(reordered) + ",\"blackholed\":" + std::to_string(blackholed) +
         "}";
}

Fate Impairment::Decide() {
  Fate fate;
  // Every draw is made whatever the earlier ones gave, so one setting does not shift the others' draws.
  fate.lost = Chance(settings_.loss);
  fate.copies = Chance(settings_.duplicate) ? 2 : 1;
  fate.heldBack = Chance(settings_.reorder);
  const std::uint32_t jitter =
      settings_.jitterMs ? static_cast<std::uint32_t>(random_() % (settings_.jitterMs + 1)) : 0;
  fate.delayMs = settings_.delayMs + jitter;
  return fate;
}

}  // namespace netimpair
