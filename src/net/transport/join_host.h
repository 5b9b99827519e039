#pragma once
// What the joining of a server needs from the node that runs it: its clock, a pause between the
// fragments of a block, and a handshake that runs one pass after another until a pass ends it. The
// program runs the passes on a thread of its own; the simulated network runs them on its virtual clock.
#include <cstdint>
#include <functional>
#include <optional>

namespace Brel::Net {

class JoinHost {
 public:
  // One pass at `now`: the milliseconds until the next, or nothing when the attempt is over.
  using HandshakePass = std::function<std::optional<std::uint32_t>(std::uint32_t now)>;

  virtual ~JoinHost() = default;
  virtual std::uint32_t Now() = 0;
  // Between two fragments sent by the caller's thread.
  virtual void Pause(std::uint32_t ms) = 0;
  // Runs `pass` from now on; a handshake that runs is stopped first.
  virtual void StartHandshake(HandshakePass pass) = 0;
  // Returns once no pass runs and none will.
  virtual void StopHandshake() = 0;
};

}  // namespace Brel::Net
