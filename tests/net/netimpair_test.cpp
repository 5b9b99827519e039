// vemra-netimpair as its own process between two sockets: what arrives upstream matches its settings.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "datagram_sockets.h"
#include "support/child_process.h"

namespace {

using netimpair::LoopbackAddress;
using netimpair::LoopbackSocket;
using netimpair::PortOf;

// The tool's process; it prints its counts as it ends.
class Tool : public vemra::testing::ChildProcess {
 public:
  explicit Tool(std::vector<std::string> arguments) : ChildProcess(WithProgram(std::move(arguments))) {}
  std::string ReadLine() { return ChildProcess::ReadLine().value_or(""); }
  std::string Stop() {
    ::kill(Pid(), SIGTERM);
    const std::string line = ReadLine();
    EXPECT_EQ(Wait(), 0);
    return line;
  }

 private:
  static std::vector<std::string> WithProgram(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), VEMRA_NETIMPAIR);
    return arguments;
  }
};

// The number after "key": in a JSON line, searching from `from`.
std::uint64_t Field(const std::string& json, const std::string& key, std::size_t from = 0) {
  const auto at = json.find("\"" + key + "\":", from);
  EXPECT_NE(at, std::string::npos) << key;
  return std::stoull(json.substr(at + key.size() + 3));
}

TEST(NetImpair, SeededRunMatchesItsSettings) {
  const int upstream = LoopbackSocket();
  const int client = LoopbackSocket();
  Tool tool({"--listen", "127.0.0.1:0", "--upstream", "127.0.0.1:" + std::to_string(PortOf(upstream)),
             "--up-loss", "0.1", "--up-dup", "0.05", "--up-reorder", "0.1", "--seed", "7"});
  const std::string start = tool.ReadLine();
  const auto listenPort = static_cast<std::uint16_t>(Field(start, "listen"));

  constexpr std::uint32_t kCount = 10000;
  std::vector<std::uint32_t> arrivals;
  std::atomic<std::uint32_t> arrived{0};
  std::thread receiver([&] {
    std::uint32_t sequence;
    pollfd fd{upstream, POLLIN, 0};
    // Ends once nothing has come for half a second (held-back datagrams wait at most 200 ms).
    while (::poll(&fd, 1, 500) > 0) {
      if (::recv(upstream, &sequence, sizeof sequence, 0) != sizeof sequence) continue;
      arrivals.push_back(sequence);
      arrived.fetch_add(1, std::memory_order_relaxed);
    }
  });
  const sockaddr_in proxy = LoopbackAddress(listenPort);
  for (std::uint32_t i = 0; i < kCount; ++i) {
    ::sendto(client, &i, sizeof i, 0, reinterpret_cast<const sockaddr*>(&proxy), sizeof proxy);
    if (i % 50 != 49) continue;
    // Socket buffers may be small (the system caps them) and a busy machine may starve the proxy or
    // the receiver: keep the receiver within a few hundred datagrams of what was sent (about 85 % of
    // it arrives), so that only the proxy's settings decide what is lost. Never waits past 100 ms.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    for (int wait = 0; wait < 100 && arrived.load(std::memory_order_relaxed) + 300 < (i + 1) * 7 / 10; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  receiver.join();

  std::set<std::uint32_t> seen;
  std::uint32_t duplicates = 0, reordered = 0, highest = 0;
  for (std::uint32_t sequence : arrivals) {
    if (!seen.insert(sequence).second) {
      ++duplicates;
      continue;
    }
    if (sequence < highest) ++reordered;
    highest = std::max(highest, sequence);
  }
  const double delivered = static_cast<double>(seen.size());
  EXPECT_NEAR(1 - delivered / kCount, 0.1, 0.02);
  EXPECT_NEAR(duplicates / delivered, 0.05, 0.02);
  EXPECT_NEAR(reordered / delivered, 0.1, 0.02);

  const std::string counts = tool.Stop();
  const auto up = counts.find("\"up\"");
  EXPECT_EQ(Field(counts, "received", up), kCount);
  EXPECT_EQ(Field(counts, "lost", up), kCount - seen.size());
  EXPECT_EQ(Field(counts, "duplicated", up), duplicates);
  EXPECT_EQ(Field(counts, "clients"), 1u);
  ::close(upstream);
  ::close(client);
}

TEST(NetImpair, ControlPortBlackholesAndHeals) {
  const int upstream = LoopbackSocket();
  const int client = LoopbackSocket();
  Tool tool({"--listen", "127.0.0.1:0", "--upstream", "127.0.0.1:" + std::to_string(PortOf(upstream))});
  const std::string start = tool.ReadLine();
  const sockaddr_in proxy = LoopbackAddress(static_cast<std::uint16_t>(Field(start, "listen")));
  const sockaddr_in control = LoopbackAddress(static_cast<std::uint16_t>(Field(start, "control")));
  auto command = [&](const std::string& text) {
    ::sendto(client, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&control),
             sizeof control);
    char answer[512];
    const ssize_t got = ::recv(client, answer, sizeof answer, 0);
    return std::string(answer, got > 0 ? static_cast<std::size_t>(got) : 0);
  };
  auto roundTrip = [&] {
    ::sendto(client, "x", 1, 0, reinterpret_cast<const sockaddr*>(&proxy), sizeof proxy);
    pollfd fd{upstream, POLLIN, 0};
    if (::poll(&fd, 1, 300) <= 0) return false;
    char byte;
    sockaddr_in from{};
    socklen_t size = sizeof from;
    ::recvfrom(upstream, &byte, 1, 0, reinterpret_cast<sockaddr*>(&from), &size);
    return true;
  };
  EXPECT_TRUE(roundTrip());
  EXPECT_EQ(command("blackhole up"), "ok\n");
  EXPECT_FALSE(roundTrip());
  EXPECT_EQ(command("heal"), "ok\n");
  EXPECT_TRUE(roundTrip());
  EXPECT_EQ(command("nonsense").rfind("error", 0), 0u);
  const std::string stats = command("stats");
  EXPECT_EQ(Field(stats, "blackholed"), 1u);
  EXPECT_EQ(Field(stats, "sent"), 2u);
  ::close(upstream);
  ::close(client);
}

}  // namespace
