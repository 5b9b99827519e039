// Joining through home routers made of Linux network namespaces: a server on a public bridge, and
// clients each behind a router namespace that masquerades and drops unsolicited inbound datagrams (to
// its clients and to itself: a datagram it let in to itself would leave a connection-tracking entry
// that gives its client's answer a new port). Each node is a net_join_node process. Skips, saying why,
// where namespaces or nftables cannot be set up (the test needs root).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace {

using vemra::testing::ChildProcess;

// The exit status and output of a shell command.
std::pair<int, std::string> Shell(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return {-1, "popen failed"};
  std::array<char, 256> buffer;
  while (std::fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Namespaces named after this process, removed when it goes.
class Namespaces {
 public:
  ~Namespaces() {
    for (const std::string& name : made_) Shell("ip netns del " + name);
  }
  std::string Name(const std::string& role) const { return "vj" + std::to_string(::getpid()) + role; }
  // Makes the namespace of `role` with its loopback up; the error, or nothing.
  std::optional<std::string> Add(const std::string& role) {
    const auto [status, output] = Shell("ip netns add " + Name(role));
    if (status != 0) return output;
    made_.push_back(Name(role));
    return Run(role, "ip link set lo up");
  }
  // Runs `command` inside the namespace of `role`; the error, or nothing.
  std::optional<std::string> Run(const std::string& role, const std::string& command) {
    const auto [status, output] = Shell("ip netns exec " + Name(role) + " " + command);
    if (status != 0) return command + ": " + output;
    return std::nullopt;
  }

 private:
  std::vector<std::string> made_;
};

constexpr const char* kHomeRouter = R"(table ip home {
  chain postrouting { type nat hook postrouting priority srcnat; policy accept; oifname "wan" masquerade; }
  chain forward {
    type filter hook forward priority filter; policy accept;
    iifname "wan" ct state established,related accept
    iifname "wan" drop
  }
  chain input {
    type filter hook input priority filter; policy accept;
    iifname "wan" ct state established,related accept
    iifname "wan" drop
  }
}
)";

// The server's namespace holds the public bridge; router k has 10.99.0.1k on it and 192.168.k.1 toward
// its client's namespace.
std::optional<std::string> BuildNetwork(Namespaces& ns, int clients, std::string& skipReason) {
  if (auto error = ns.Add("s")) {
    skipReason = "ip netns add failed: " + *error;
    return std::nullopt;
  }
  for (const char* command :
       {"ip link add br0 type bridge", "ip addr add 10.99.0.1/24 dev br0", "ip link set br0 up"})
    if (auto error = ns.Run("s", command)) return error;
  const std::string rules = "/tmp/" + ns.Name("-router.nft");
  std::ofstream(rules) << kHomeRouter;
  for (int k = 1; k <= clients; ++k) {
    const std::string router = "r" + std::to_string(k), client = "c" + std::to_string(k),
                      n = std::to_string(k);
    for (const std::string& role : {router, client})
      if (auto error = ns.Add(role)) return error;
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"s", "ip link add w" + n + " type veth peer name wan netns " + ns.Name(router)},
        {"s", "ip link set w" + n + " master br0 up"},
        {router, "ip addr add 10.99.0.1" + n + "/24 dev wan"},
        {router, "ip link set wan up"},
        {router, "ip link add lan type veth peer name eth0 netns " + ns.Name(client)},
        {router, "ip addr add 192.168." + n + ".1/24 dev lan"},
        {router, "ip link set lan up"},
        {router, "sysctl -qw net.ipv4.ip_forward=1"},
        {client, "ip addr add 192.168." + n + ".2/24 dev eth0"},
        {client, "ip link set eth0 up"},
        {client, "ip route add default via 192.168." + n + ".1"},
    };
    for (const auto& [role, command] : steps)
      if (auto error = ns.Run(role, command)) return error;
    if (auto error = ns.Run(router, "nft -f " + rules)) {
      std::remove(rules.c_str());
      skipReason = "the nftables NAT table cannot be made: " + *error;
      return std::nullopt;
    }
  }
  std::remove(rules.c_str());
  return std::nullopt;
}

std::unique_ptr<ChildProcess> Node(Namespaces& ns, const std::string& role,
                                   std::vector<std::string> options) {
  std::vector<std::string> arguments = {
      "/usr/sbin/ip", "netns", "exec",      ns.Name(role), VEMRA_NET_JOIN_NODE, "--port", "7000",
      "--max-peers",  "2",     "--seconds", "30"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  return std::make_unique<ChildProcess>(arguments);
}

TEST(JoinNamespaces, ClientsBehindHomeRoutersJoinAndATreeGrowsThroughARelay) {
  if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
  if (Shell("command -v ip && command -v nft").first != 0) GTEST_SKIP() << "ip or nft is not installed";
  Namespaces ns;
  std::string skipReason;
  const auto error = BuildNetwork(ns, 3, skipReason);
  if (!skipReason.empty()) GTEST_SKIP() << skipReason;
  ASSERT_FALSE(error) << *error;

  auto server = Node(ns, "s", {});
  ASSERT_TRUE(server->ReadUntil("open"));
  const std::vector<std::string> join = {"--connect", "10.99.0.1:7000", "--retry"};
  auto first = Node(ns, "c1", join);
  EXPECT_EQ(first->ReadUntil("accepted"), "accepted 0 0 0 ok");
  auto second = Node(ns, "c2", join);
  EXPECT_EQ(second->ReadUntil("accepted"), "accepted 1 0 0 ok");
  // The crossing step-1 datagrams of the introduction got through one of the two routers.
  const auto reachable = server->ReadUntil("reachable", std::chrono::seconds(5));
  ASSERT_TRUE(reachable);
  // The full server sends a third client to a reachable peer, whose router the relayed notice opens.
  const auto start = std::chrono::steady_clock::now();
  auto third = Node(ns, "c3", join);
  const auto accepted = third->ReadUntil("accepted");
  ASSERT_TRUE(accepted);
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // It joined one of the two, not the server; its parent reported the join before it answered.
  const auto underFirst = first->ReadUntil("joined", std::chrono::milliseconds(500));
  const auto underSecond = second->ReadUntil("joined", std::chrono::milliseconds(underFirst ? 0 : 500));
  EXPECT_TRUE(underFirst || underSecond);
  EXPECT_EQ(underFirst.value_or(underSecond.value_or("")), "joined 0 0 0 ok");
  RecordProperty("third_client", std::string(underFirst ? "under the first" : "under the second") + " in " +
                                     std::to_string(took.count()) + " ms");
  for (auto* node : {third.get(), second.get(), first.get(), server.get()}) node->Stop(SIGTERM);
}

}  // namespace
