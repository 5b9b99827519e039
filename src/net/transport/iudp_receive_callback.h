#pragma once
// What the transport reports, always on its own threads (or the caller of Kick and Leave). The data
// pointers are valid only during the call; a callback copies what it keeps and returns quickly.
#include <cstdint>

namespace Brel {

class IUDPReceiveCallback {
 public:
  virtual ~IUDPReceiveCallback() = default;

  virtual void OnPeerJoined(int index, std::uint32_t value, const void* data, std::uint32_t size) = 0;
  virtual void OnPeerLost(int index) = 0;
  virtual void OnReceiveFromPeer(int index, const void* data, std::uint32_t size) = 0;
  virtual void OnConnectAccepted(int index, std::uint32_t value, const void* data, std::uint32_t size) = 0;
  virtual void OnConnectRejected(std::uint32_t value, const void* data, std::uint32_t size) = 0;
  virtual void OnDisconnected() = 0;
  virtual void OnReceiveFromServer(const void* data, std::uint32_t size) = 0;
};

}  // namespace Brel
