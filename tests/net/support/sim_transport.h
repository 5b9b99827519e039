#pragma once
// A node of the simulated network as a node's transport: the IUDP operations go straight to its core
// and its join session, so network nodes run over lossy simulated links on the virtual clock. Open and
// Close do nothing: SimNet::AddNode started the core.
#include <string>

#include "net/support/sim_net.h"
#include "net/transport/iudp.h"

namespace vemra::test {

class SimTransport final : public Brel::IUDP {
 public:
  // `node` must have joining enabled.
  explicit SimTransport(SimNet::Node& node) : node_(node) {}

  bool Open(std::uint32_t, std::uint16_t, const char*) override { return true; }
  void Close() override {}
  bool Connect(const char* host, std::uint16_t port, const void* data, std::uint32_t size) override {
    return node_.Join().Connect(host, port, data, size);
  }
  void Reconnect() override { node_.Join().Reconnect(); }
  void Leave() override { node_.Core().Leave(); }
  int GetState() override { return node_.Core().GetState(); }
  void SendToServer(const void* data, std::uint32_t size) override { node_.Core().SendToServer(data, size); }
  bool Reserved(std::uint32_t, const char*, int) override { return false; }
  void AcceptPeer(int index, std::uint32_t value, const void* data, int size) override {
    node_.Join().AcceptPeer(index, value, data, size);
  }
  void RejectPeer(int index, std::uint32_t value, const void* data, int size) override {
    node_.Join().RejectPeer(index, value, data, size);
  }
  void Kick(int index, bool flag) override { node_.Core().Kick(index, flag); }
  void SendTo(int index, const void* data, std::uint32_t size) override {
    node_.Core().SendTo(index, data, size);
  }
  void Broadcast(const void* data, std::uint32_t size) override { node_.Core().Broadcast(data, size); }
  int GetPeerState(int index) override { return node_.Core().GetPeerState(index); }
  std::uint32_t GetRTT() override { return node_.Core().GetRTT(); }
  std::uint32_t GetPeerRTT(int index) override { return node_.Core().GetPeerRTT(index); }
  void SetCallback(Brel::IUDPReceiveCallback* callback) override { node_.Core().SetCallback(callback); }
  std::string GetPeerAddress(int index) override { return node_.Core().GetPeerAddress(index); }

 private:
  SimNet::Node& node_;
};

}  // namespace vemra::test
