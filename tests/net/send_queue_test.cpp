// The send queue over real loopback sockets: many peers each receive what was queued for them in order,
// a destination the system refuses is counted and passed over while the rest go on, Stop sends what is
// left, and a thread that sends at once when nothing is queued keeps its own order.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "datagram_sockets.h"
#include "net/transport/send_queue.h"

namespace {

using namespace Brel::Net;

struct Socket {
  int fd = netimpair::LoopbackSocket();
  ~Socket() { ::close(fd); }
  Endpoint Where() const { return MakeEndpoint(127, 0, 0, 1, netimpair::PortOf(fd)); }
};

// The datagram of peer `peer`, number `n`.
std::vector<std::uint8_t> Numbered(int peer, int n) {
  return {static_cast<std::uint8_t>(peer), static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)};
}

// The numbers of the datagrams that reach `socket`, in arrival order, until `count` arrived or none came
// for a second.
std::vector<int> Received(const Socket& socket, std::size_t count) {
  std::vector<int> numbers;
  while (numbers.size() < count) {
    pollfd readable{socket.fd, POLLIN, 0};
    if (::poll(&readable, 1, 1000) != 1) break;
    std::uint8_t datagram[2048];
    if (::recv(socket.fd, datagram, sizeof datagram, 0) >= 3)
      numbers.push_back(datagram[1] | datagram[2] << 8);
  }
  return numbers;
}

std::vector<int> UpTo(int count) {
  std::vector<int> numbers(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) numbers[static_cast<std::size_t>(i)] = i;
  return numbers;
}

TEST(SendQueue, ManyPeersGetTheirDatagramsInOrderPastRefusedOnesAndStopSendsTheRest) {
  constexpr int kPeers = 40, kRounds = 30;
  const Socket sender;
  std::vector<Socket> peers(kPeers);
  std::atomic<int> failed{0};
  SendQueue queue;
  EXPECT_FALSE(queue.Push(Numbered(0, 0), peers[0].Where()));  // not started: the caller sends
  queue.Start(sender.fd, [&] { failed.fetch_add(1); });
  // Port 0 is refused by the system; one stands first, one among the others and one last in each round,
  // so it ends sendmmsg calls at every position of a batch.
  const Endpoint refused = MakeEndpoint(127, 0, 0, 1, 0);
  int refusals = 0;
  for (int n = 0; n < kRounds; ++n) {
    for (int peer = 0; peer < kPeers; ++peer) {
      if (peer == 0 || peer == kPeers / 2) {
        EXPECT_TRUE(queue.Push(Numbered(peer, n), refused));
        ++refusals;
      }
      EXPECT_TRUE(queue.Push(Numbered(peer, n), peers[static_cast<std::size_t>(peer)].Where()));
    }
    EXPECT_TRUE(queue.Push(Numbered(0, n), refused));
    ++refusals;
  }
  queue.Stop();
  EXPECT_EQ(failed.load(), refusals);
  EXPECT_FALSE(queue.Push(Numbered(0, 0), peers[0].Where()));  // stopped: the caller sends
  for (int peer = 0; peer < kPeers; ++peer)
    EXPECT_EQ(Received(peers[static_cast<std::size_t>(peer)], kRounds), UpTo(kRounds)) << "peer " << peer;
}

TEST(SendQueue, AThreadSendingAtOnceWhenNothingIsQueuedKeepsItsOrder) {
  constexpr int kEach = 200;
  const Socket sender, flooded, direct;
  // The sending thread holds its batch while it reports a refusal, until released.
  std::atomic<bool> holding{false}, released{false};
  SendQueue queue;
  queue.Start(sender.fd, [&] {
    holding = true;
    while (!released.load()) std::this_thread::yield();
  });
  // As the transport's own threads do: at once when nothing is queued or being sent, else behind.
  const auto send = [&](int n) {
    const auto datagram = Numbered(1, n);
    return queue.PushBehindOthers(datagram, direct.Where()) ||
           !SendDatagram(sender.fd, datagram, direct.Where());
  };
  EXPECT_FALSE(send(0));
  EXPECT_TRUE(queue.Push(Numbered(0, 0), MakeEndpoint(127, 0, 0, 1, 0)));
  while (!holding.load()) std::this_thread::yield();  // taken: nothing queued, one being sent
  EXPECT_TRUE(send(1));
  EXPECT_TRUE(send(2));
  released = true;
  // Then against another thread that queues everything, so the two ways alternate at random.
  std::thread queueing([&] {
    for (int n = 0; n < kEach; ++n) EXPECT_TRUE(queue.Push(Numbered(0, n), flooded.Where()));
  });
  for (int n = 3; n < kEach; ++n) send(n);
  queueing.join();
  queue.Stop();
  EXPECT_EQ(Received(direct, kEach), UpTo(kEach));
  EXPECT_EQ(Received(flooded, kEach), UpTo(kEach));
}

TEST(SendQueue, ACallerWaitsWhileTheQueueIsFullAndLosesNothing) {
  // More than kMaxQueuedBytes from one caller: it waits for the sending thread to take the queue.
  constexpr int kCount = 1200;
  const Socket sender, peer;
  SendQueue queue;
  queue.Start(sender.fd, nullptr);
  std::thread reader([&] { EXPECT_EQ(Received(peer, kCount), UpTo(kCount)); });
  std::vector<std::uint8_t> large(1200, 'x');
  for (int n = 0; n < kCount; ++n) {
    const auto numbered = Numbered(0, n);
    std::copy(numbered.begin(), numbered.end(), large.begin());
    EXPECT_TRUE(queue.Push(large, peer.Where()));
  }
  queue.Stop();
  reader.join();
}

}  // namespace
