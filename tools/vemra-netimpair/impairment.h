#pragma once
// What the proxy does to the datagrams of one direction: drop, duplicate, hold back behind later ones,
// delay; all drawn from one seeded generator, so a run with the same traffic repeats.
#include <cstdint>
#include <random>
#include <string>

namespace netimpair {

struct Settings {
  double loss = 0;
  double duplicate = 0;
  double reorder = 0;
  std::uint32_t delayMs = 0;
  std::uint32_t jitterMs = 0;
  std::uint64_t seed = 1;
};

struct Counts {
  std::uint64_t received = 0;
  std::uint64_t sent = 0;
  std::uint64_t lost = 0;
  std::uint64_t duplicated = 0;
  std::uint64_t reordered = 0;
  std::uint64_t blackholed = 0;

  std::string Json() const;
};

// The fate of one datagram.
struct Fate {
  bool lost = false;
  int copies = 1;
  bool heldBack = false;
  std::uint32_t delayMs = 0;
};

class Impairment {
 public:
  explicit Impairment(const Settings& settings) : settings_(settings), random_(settings.seed) {}
  Fate Decide();

 private:
  bool Chance(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(random_) < p; }

  Settings settings_;
  std::mt19937_64 random_;
};

}  // namespace netimpair
