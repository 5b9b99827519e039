#pragma once
// vemra-netimpair as a process of a test, between client roles and a server role: clients talk to
// ListenPort(), the proxy forwards to the server's port with the settings given.
#include <cstdint>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace App::testing {

// A loopback UDP port that was free a moment ago, for a server role to open.
std::uint16_t FreeUdpPort();

class NetImpairProcess {
 public:
  // `settings` as the tool takes them: {"--loss", "0.05", "--delay", "20", "--jitter", "10"}.
  explicit NetImpairProcess(std::uint16_t upstreamPort, std::vector<std::string> settings = {});

  // The proxy runs and has said where it listens.
  bool Started() const { return listenPort_ != 0; }
  std::uint16_t ListenPort() const { return listenPort_; }
  std::uint16_t ControlPort() const { return controlPort_; }
  // Ends the proxy (SIGTERM); the counts it printed as it ended (a JSON line), or "" when it printed none.
  std::string Stop();

 private:
  vemra::testing::ChildProcess process_;
  std::uint16_t listenPort_ = 0;
  std::uint16_t controlPort_ = 0;
};

}  // namespace App::testing
