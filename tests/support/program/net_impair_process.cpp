#include "support/program/net_impair_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

namespace App::testing {

namespace {

// The number after "key": in the proxy's JSON line; 0 when it is not there.
std::uint16_t PortField(const std::string& json, const std::string& key) {
  const auto at = json.find("\"" + key + "\":");
  if (at == std::string::npos) return 0;
  return static_cast<std::uint16_t>(std::stoul(json.substr(at + key.size() + 3)));
}

std::vector<std::string> ProxyArguments(std::uint16_t upstreamPort, std::vector<std::string> settings) {
  std::vector<std::string> arguments = {VEMRA_NETIMPAIR_PATH, "--listen", "127.0.0.1:0", "--upstream",
                                        "127.0.0.1:" + std::to_string(upstreamPort)};
  arguments.insert(arguments.end(), settings.begin(), settings.end());
  return arguments;
}

}  // namespace

std::uint16_t FreeUdpPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  std::uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

NetImpairProcess::NetImpairProcess(std::uint16_t upstreamPort, std::vector<std::string> settings)
    : process_(ProxyArguments(upstreamPort, std::move(settings))) {
  if (!process_.Started()) return;
  const std::optional<std::string> ports = process_.ReadLine();
  if (!ports) return;
  listenPort_ = PortField(*ports, "listen");
  controlPort_ = PortField(*ports, "control");
}

std::string NetImpairProcess::Stop() {
  process_.Signal(SIGTERM);
  const std::string counts = process_.ReadLine().value_or("");
  process_.Wait();
  return counts;
}

}  // namespace App::testing
