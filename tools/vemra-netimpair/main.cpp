// vemra-netimpair: a UDP proxy between downstream clients and one upstream server that loses,
// duplicates, reorders and delays datagrams, for trying the network code on one machine.
//
//   vemra-netimpair --listen 127.0.0.1:7000 --upstream 127.0.0.1:7100 [--control PORT]
//                   [--loss P] [--dup P] [--reorder P] [--delay MS] [--jitter MS] [--seed N]
//
// Each setting applies to both directions; --up-X (client to server) and --down-X set one direction.
// Every downstream endpoint gets its own upstream socket, so the server sees distinct clients. The
// control port (UDP on 127.0.0.1) takes "blackhole up|down|both", "heal" and "stats" and answers with
// a line. At start the proxy prints {"listen":PORT,"control":PORT}; when it ends (SIGTERM, SIGINT) it
// prints its counts as one JSON line.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "datagram_sockets.h"
#include "impairment.h"

namespace {

using netimpair::Counts;
using netimpair::Impairment;
using netimpair::PortOf;
using netimpair::Settings;
using Clock = std::chrono::steady_clock;

// Held-back datagrams go out at the latest this long after they came, if nothing follows them.
constexpr auto kLongestHold = std::chrono::milliseconds(200);

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "vemra-netimpair: %s\n", message.c_str());
  std::exit(2);
}

sockaddr_in ParseEndpoint(const std::string& text) {
  const auto colon = text.rfind(':');
  std::string host = colon == std::string::npos ? "127.0.0.1" : text.substr(0, colon);
  const std::string port = colon == std::string::npos ? text : text.substr(colon + 1);
  if (host == "localhost") host = "127.0.0.1";
  sockaddr_in address{};
  address.sin_family = AF_INET;
  char* end = nullptr;
  const unsigned long number = std::strtoul(port.c_str(), &end, 10);
  if (port.empty() || *end || number > 65535 || inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
    Fail("not an IPv4 address and port: " + text);
  address.sin_port = htons(static_cast<std::uint16_t>(number));
  return address;
}

int MustBind(const sockaddr_in& address) {
  const int fd = netimpair::BoundSocket(address, true);
  if (fd < 0) Fail(std::string("cannot bind a socket: ") + std::strerror(errno));
  return fd;
}

std::pair<std::uint32_t, std::uint16_t> Key(const sockaddr_in& address) {
  return {address.sin_addr.s_addr, address.sin_port};
}

struct Outgoing {
  int fd;
  sockaddr_in to;
  std::vector<std::uint8_t> bytes;
};

struct Direction {
  explicit Direction(const Settings& settings) : impairment(settings) {}
  Impairment impairment;
  Counts counts;
  bool blackhole = false;
  std::vector<std::pair<Clock::time_point, Outgoing>> held;
};

struct Scheduled {
  Clock::time_point time;
  std::uint64_t order;
  Outgoing datagram;
  Direction* direction;
  bool operator>(const Scheduled& other) const {
    return time != other.time ? time > other.time : order > other.order;
  }
};

class Proxy {
 public:
  Proxy(const sockaddr_in& listen, const sockaddr_in& upstream, std::uint16_t control, const Settings& up,
        const Settings& down)
      : upstream_(upstream), up_(up), down_(down) {
    listen_ = MustBind(listen);
    control_ = MustBind(netimpair::LoopbackAddress(control));
  }

  int Run(int signals) {
    std::printf("{\"listen\":%u,\"control\":%u}\n", PortOf(listen_), PortOf(control_));
    std::fflush(stdout);
    std::vector<std::uint8_t> buffer(65536);
    for (;;) {
      std::vector<pollfd> fds = {{signals, POLLIN, 0}, {listen_, POLLIN, 0}, {control_, POLLIN, 0}};
      std::vector<const sockaddr_in*> owners = {nullptr, nullptr, nullptr};
      for (auto& [key, client] : clients_) {
        fds.push_back({client.upstream, POLLIN, 0});
        owners.push_back(&client.downstream);
      }
      ::poll(fds.data(), fds.size(), Timeout());
      if (fds[0].revents) break;
      if (fds[2].revents) Control(buffer);
      if (fds[1].revents)
        Drain(listen_, buffer, [&](const sockaddr_in& from, std::vector<std::uint8_t> bytes) {
          Impair(up_, Outgoing{ClientFor(from), upstream_, std::move(bytes)});
        });
      for (std::size_t i = 3; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        const sockaddr_in downstream = *owners[i];
        Drain(fds[i].fd, buffer, [&](const sockaddr_in&, std::vector<std::uint8_t> bytes) {
          Impair(down_, Outgoing{listen_, downstream, std::move(bytes)});
        });
      }
      SendDue();
    }
    std::printf("{\"up\":%s,\"down\":%s,\"clients\":%zu}\n", up_.counts.Json().c_str(),
                down_.counts.Json().c_str(), clients_.size());
    std::fflush(stdout);
    return 0;
  }

 private:
  struct Client {
    int upstream;
    sockaddr_in downstream;
  };

  template <class Take>
  void Drain(int fd, std::vector<std::uint8_t>& buffer, Take take) {
    for (;;) {
      sockaddr_in from{};
      socklen_t size = sizeof from;
      const ssize_t got =
          ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
      if (got < 0) return;
      take(from, std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + got));
    }
  }

  int ClientFor(const sockaddr_in& downstream) {
    auto found = clients_.find(Key(downstream));
    if (found == clients_.end()) {
      sockaddr_in any{};
      any.sin_family = AF_INET;
      any.sin_addr.s_addr = htonl(INADDR_ANY);
      found = clients_.emplace(Key(downstream), Client{MustBind(any), downstream}).first;
    }
    return found->second.upstream;
  }

  void Impair(Direction& direction, Outgoing datagram) {
    ++direction.counts.received;
    if (direction.blackhole) {
      ++direction.counts.blackholed;
      return;
    }
    const netimpair::Fate fate = direction.impairment.Decide();
    if (fate.lost) {
      ++direction.counts.lost;
      return;
    }
    if (fate.copies > 1) ++direction.counts.duplicated;
    const auto now = Clock::now();
    if (fate.heldBack) {
      ++direction.counts.reordered;
      for (int copy = 0; copy < fate.copies; ++copy) direction.held.emplace_back(now, datagram);
      return;
    }
    const auto time = now + std::chrono::milliseconds(fate.delayMs);
    for (int copy = 0; copy < fate.copies; ++copy) queue_.push({time, order_++, datagram, &direction});
    // What was held back goes out behind this one.
    for (auto& [since, held] : direction.held) queue_.push({time, order_++, std::move(held), &direction});
    direction.held.clear();
  }

  int Timeout() {
    std::optional<Clock::time_point> next;
    if (!queue_.empty()) next = queue_.top().time;
    for (Direction* direction : {&up_, &down_})
      if (!direction->held.empty()) {
        const auto release = direction->held.front().first + kLongestHold;
        if (!next || release < *next) next = release;
      }
    if (!next) return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
    return wait < 0 ? 0 : static_cast<int>(wait);
  }

  void SendDue() {
    const auto now = Clock::now();
    for (Direction* direction : {&up_, &down_}) {
      if (direction->held.empty() || direction->held.front().first + kLongestHold > now) continue;
      for (auto& [since, held] : direction->held) queue_.push({now, order_++, std::move(held), direction});
      direction->held.clear();
    }
    while (!queue_.empty() && queue_.top().time <= now) {
      const Scheduled& next = queue_.top();
      const Outgoing& out = next.datagram;
      if (::sendto(out.fd, out.bytes.data(), out.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&out.to),
                   sizeof out.to) == static_cast<ssize_t>(out.bytes.size()))
        ++next.direction->counts.sent;
      queue_.pop();
    }
  }

  void Control(std::vector<std::uint8_t>& buffer) {
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t got =
        ::recvfrom(control_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
    if (got < 0) return;
    std::string command(buffer.begin(), buffer.begin() + got);
    while (!command.empty() && (command.back() == '\n' || command.back() == '\r')) command.pop_back();
    std::string answer = "ok";
    if (command == "blackhole up") {
      up_.blackhole = true;
    } else if (command == "blackhole down") {
      down_.blackhole = true;
    } else if (command == "blackhole both") {
      up_.blackhole = down_.blackhole = true;
    } else if (command == "heal") {
      up_.blackhole = down_.blackhole = false;
    } else if (command == "stats") {
      answer = "{\"up\":" + up_.counts.Json() + ",\"down\":" + down_.counts.Json() +
               ",\"clients\":" + std::to_string(clients_.size()) + "}";
    } else {
      answer = "error: unknown command";
    }
    answer += '\n';
    ::sendto(control_, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&from), size);
  }

  int listen_ = -1;
  int control_ = -1;
  sockaddr_in upstream_;
  Direction up_;
  Direction down_;
  std::map<std::pair<std::uint32_t, std::uint16_t>, Client> clients_;
  std::priority_queue<Scheduled, std::vector<Scheduled>, std::greater<>> queue_;
  std::uint64_t order_ = 0;
};

double Probability(const std::string& option, const char* text) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (*end || value < 0 || value > 1) Fail(option + " takes a probability from 0 to 1");
  return value;
}

std::uint64_t Number(const std::string& option, const char* text) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (!*text || *end) Fail(option + " takes a whole number");
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<sockaddr_in> listen, upstream;
  std::uint16_t control = 0;
  Settings up, down;
  down.seed = 2;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) Fail("missing value after " + option);
    const char* value = argv[++i];
    if (option == "--listen") {
      listen = ParseEndpoint(value);
    } else if (option == "--upstream") {
      upstream = ParseEndpoint(value);
    } else if (option == "--control") {
      control = static_cast<std::uint16_t>(Number(option, value));
    } else {
      // --X sets both directions, --up-X and --down-X one.
      std::string name = option.substr(2);
      std::vector<Settings*> targets = {&up, &down};
      if (name.rfind("up-", 0) == 0) {
        targets = {&up};
        name = name.substr(3);
      } else if (name.rfind("down-", 0) == 0) {
        targets = {&down};
        name = name.substr(5);
      }
      for (Settings* settings : targets) {
        if (name == "loss")
          settings->loss = Probability(option, value);
        else if (name == "dup")
          settings->duplicate = Probability(option, value);
        else if (name == "reorder")
          settings->reorder = Probability(option, value);
        else if (name == "delay")
          settings->delayMs = static_cast<std::uint32_t>(Number(option, value));
        else if (name == "jitter")
          settings->jitterMs = static_cast<std::uint32_t>(Number(option, value));
        else if (name == "seed")
          settings->seed = Number(option, value) + (settings == &down && targets.size() > 1);
        else
          Fail("unknown option " + option);
      }
    }
  }
  if (!listen || !upstream) Fail("usage: vemra-netimpair --listen HOST:PORT --upstream HOST:PORT [options]");

  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGTERM);
  sigaddset(&stopping, SIGINT);
  sigprocmask(SIG_BLOCK, &stopping, nullptr);
  const int signals = signalfd(-1, &stopping, SFD_CLOEXEC);
  Proxy proxy(*listen, *upstream, control, up, down);
  return proxy.Run(signals);
}
