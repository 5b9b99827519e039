// The impairment proxy as the network roles use it: it starts between a free port and the server's,
// says where it listens, forwards, and ends with its counts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "support/program/net_impair_process.h"

namespace App::testing {
namespace {

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

TEST(ImpairmentHarness, ForwardsToTheServerPortAndReportsItsCounts) {
  const std::uint16_t serverPort = FreeUdpPort();
  ASSERT_NE(serverPort, 0);
  const int server = ::socket(AF_INET, SOCK_DGRAM, 0);
  const sockaddr_in serverAddress = Loopback(serverPort);
  ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&serverAddress), sizeof serverAddress), 0);

  NetImpairProcess proxy(serverPort, {"--delay", "5"});
  ASSERT_TRUE(proxy.Started());
  EXPECT_NE(proxy.ListenPort(), serverPort);
  EXPECT_NE(proxy.ControlPort(), 0);

  const int client = ::socket(AF_INET, SOCK_DGRAM, 0);
  const sockaddr_in proxyAddress = Loopback(proxy.ListenPort());
  const std::string hello = "hello";
  ::sendto(client, hello.data(), hello.size(), 0, reinterpret_cast<const sockaddr*>(&proxyAddress),
           sizeof proxyAddress);
  pollfd readable{server, POLLIN, 0};
  ASSERT_EQ(::poll(&readable, 1, 5000), 1);
  char buffer[16] = {};
  EXPECT_EQ(::recv(server, buffer, sizeof buffer, 0), 5);
  EXPECT_EQ(std::string(buffer), hello);

  const std::string counts = proxy.Stop();
  EXPECT_NE(counts.find("\"clients\":1"), std::string::npos) << counts;
  ::close(client);
  ::close(server);
}

}  // namespace
}  // namespace App::testing
