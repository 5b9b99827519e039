#include "net_play/hostile_client.h"

#include <thread>
#include <vector>

#include "net/nodes/framework_messages.h"

namespace App::testing {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPoll = std::chrono::milliseconds(2);

template <class Condition>
bool PollFor(std::chrono::milliseconds timeout, Condition condition) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace

HostileClient::HostileClient() { udp_.SetCallback(this); }

HostileClient::~HostileClient() { udp_.Close(); }

bool HostileClient::Join(std::uint16_t port, std::chrono::milliseconds timeout) {
  if (!udp_.Open(0, 0, nullptr) || !udp_.Connect("127.0.0.1", port, nullptr, 0)) return false;
  return PollFor(timeout, [this] {
    std::lock_guard hold(lock_);
    return accepted_;
  });
}

void HostileClient::Send(std::span<const std::uint8_t> payload) {
  udp_.SendToServer(payload.data(), static_cast<std::uint32_t>(payload.size()));
}

void HostileClient::SendUpdate(std::uint32_t revision, std::span<const std::uint8_t> image) {
  std::vector<std::uint8_t> message(Torvan::kTableUpdateHeaderBytes + image.size());
  Torvan::EncodeTableUpdateHeader(message.data(), revision);
  std::copy(image.begin(), image.end(), message.begin() + Torvan::kTableUpdateHeaderBytes);
  Send(message);
}

void HostileClient::SendAck(std::uint32_t revision) {
  std::uint8_t ack[Torvan::kTableAckBytes];
  Torvan::EncodeTableAck(ack, revision);
  Send(ack);
}

bool HostileClient::Acknowledged(std::uint32_t revision) {
  std::lock_guard hold(lock_);
  return acks_.contains(revision);
}

bool HostileClient::WaitForAck(std::uint32_t revision, std::chrono::milliseconds timeout) {
  return PollFor(timeout, [this, revision] { return Acknowledged(revision); });
}

void HostileClient::OnConnectAccepted(int, std::uint32_t, const void*, std::uint32_t) {
  std::lock_guard hold(lock_);
  accepted_ = true;
}

void HostileClient::OnReceiveFromServer(const void* data, std::uint32_t size) {
  const std::span<const std::uint8_t> payload(static_cast<const std::uint8_t*>(data), size);
  if (const auto revision = Torvan::DecodeTableAck(payload)) {
    std::lock_guard hold(lock_);
    acks_.insert(*revision);
  } else if (const auto update = Torvan::DecodeTableUpdate(payload)) {
    const auto outcome =
        serverTable_.ApplyUpdate(update->image.data(), static_cast<int>(update->image.size()));
    if (outcome == Torvan::UpdateOutcome::kApplied || outcome == Torvan::UpdateOutcome::kOlderRevision)
      SendAck(update->revision);
  }
}

}  // namespace App::testing
