// net_join_node: one transport in a process of its own, for the tests that join across processes and
// network namespaces. It opens, may join a server, accepts every peer that joins it, prints what
// happens as lines on standard output and ends after the given time or on SIGTERM.
//
//   net_join_node [--port N] [--max-peers N] [--connect HOST:PORT] [--join-bytes N] [--reply-bytes N]
//                 [--seconds S] [--retry]
//
// Lines: "open PORT"; "joined INDEX VALUE SIZE ok|corrupt"; "lost INDEX"; "reachable INDEX" (a peer
// another node reached); "accepted INDEX VALUE SIZE ok|corrupt"; "rejected VALUE SIZE";
// "disconnected"; "state STATE" when the client state changes; at the end "dropped REASON COUNT..."
// when anything was, and "end state STATE peers CONNECTED". Join and reply data are a fixed
// pattern, so each side checks what arrived. With --retry a failed attempt starts again.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/transport/udp.h"

namespace {

std::atomic<bool> stopped{false};

std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return bytes;
}

const char* Check(const void* data, std::uint32_t size) {
  const auto expected = Pattern(size);
  return size == 0 || std::memcmp(data, expected.data(), size) == 0 ? "ok" : "corrupt";
}

class Printer final : public Brel::IUDPReceiveCallback {
 public:
  Printer(Brel::UDP& udp, std::uint32_t replyBytes, bool retry)
      : udp_(udp), reply_(Pattern(replyBytes)), retry_(retry) {}

  void OnPeerJoined(int index, std::uint32_t value, const void* data, std::uint32_t size) override {
    Print("joined %d %u %u %s", index, value, size, Check(data, size));
    udp_.AcceptPeer(index, 0, reply_.data(), static_cast<int>(reply_.size()));
  }
  void OnPeerLost(int index) override { Print("lost %d", index); }
  void OnReceiveFromPeer(int, const void*, std::uint32_t) override {}
  void OnConnectAccepted(int index, std::uint32_t value, const void* data, std::uint32_t size) override {
    Print("accepted %d %u %u %s", index, value, size, Check(data, size));
  }
  void OnConnectRejected(std::uint32_t value, const void*, std::uint32_t size) override {
    Print("rejected %u %u", value, size);
    if (retry_ && value == 1) udp_.Reconnect();
  }
  void OnDisconnected() override { Print("disconnected"); }
  void OnReceiveFromServer(const void*, std::uint32_t) override {}

  template <class... Args>
  void Print(const char* format, Args... args) {
    std::lock_guard guard(lock_);
    std::printf(format, args...);
    std::printf("\n");
    std::fflush(stdout);
  }

 private:
  Brel::UDP& udp_;
  std::vector<std::uint8_t> reply_;
  bool retry_;
  std::mutex lock_;
};

[[noreturn]] void Usage(const char* problem) {
  std::fprintf(stderr, "net_join_node: %s\n", problem);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::uint16_t port = 0;
  std::uint32_t maxPeers = 4, joinBytes = 0, replyBytes = 0;
  double seconds = 10;
  bool retry = false;
  std::string host;
  std::uint16_t hostPort = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(("no value for " + option).c_str());
      return argv[++i];
    };
    if (option == "--port")
      port = static_cast<std::uint16_t>(std::stoul(value()));
    else if (option == "--max-peers")
      maxPeers = static_cast<std::uint32_t>(std::stoul(value()));
    else if (option == "--join-bytes")
      joinBytes = static_cast<std::uint32_t>(std::stoul(value()));
    else if (option == "--reply-bytes")
      replyBytes = static_cast<std::uint32_t>(std::stoul(value()));
    else if (option == "--seconds")
      seconds = std::stod(value());
    else if (option == "--retry")
      retry = true;
    else if (option == "--connect") {
      const std::string target = value();
      const auto colon = target.rfind(':');
      if (colon == std::string::npos) Usage("--connect takes HOST:PORT");
      host = target.substr(0, colon);
      hostPort = static_cast<std::uint16_t>(std::stoul(target.substr(colon + 1)));
    } else {
      Usage(("unknown option " + option).c_str());
    }
  }
  signal(SIGTERM, [](int) { stopped = true; });
  signal(SIGINT, [](int) { stopped = true; });

  Brel::UDP udp;
  Printer printer(udp, replyBytes, retry);
  udp.SetCallback(&printer);
  if (!udp.Open(maxPeers, port, nullptr)) Usage("cannot open the transport");
  printer.Print("open %u", static_cast<unsigned>(udp.LocalEndpoint().port));
  if (!host.empty()) {
    const auto data = Pattern(joinBytes);
    if (!udp.Connect(host.c_str(), hostPort, data.data(), joinBytes)) Usage("cannot connect");
  }
  std::vector<bool> reachable(maxPeers, false);
  int state = udp.GetState();
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!stopped && std::chrono::steady_clock::now() < end) {
    for (std::uint32_t i = 0; i < maxPeers; ++i) {
      const bool now =
          udp.GetPeerState(static_cast<int>(i)) == 0 && udp.Core().Slot(static_cast<int>(i)).reachable;
      if (now && !reachable[i]) printer.Print("reachable %u", i);
      reachable[i] = now;
    }
    if (const int now = udp.GetState(); now != state) printer.Print("state %d", state = now);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  int peers = 0;
  for (std::uint32_t i = 0; i < maxPeers; ++i) peers += udp.GetPeerState(static_cast<int>(i)) == 0;
  state = udp.GetState();
  udp.SetCallback(nullptr);
  udp.Close();
  std::string drops;
  for (int reason = 0; reason < static_cast<int>(Brel::Net::DropReason::kCount); ++reason)
    if (const auto count = udp.Core().Drops().Get(static_cast<Brel::Net::DropReason>(reason)))
      drops += " " + std::string(Brel::Net::DropReasonName(static_cast<Brel::Net::DropReason>(reason))) +
               " " + std::to_string(count);
  if (!drops.empty()) printer.Print("dropped%s", drops.c_str());
  printer.Print("end state %d peers %d", state, peers);
  return 0;
}
