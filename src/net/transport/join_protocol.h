#pragma once
// The joining of a server (admission, introductions, redirects, join data, replies, kicks, leaves) as a
// part the protocol core hands its packets and operations to. The core has checked each packet's length
// and the rules its own table gives (slot range, reply sender); everything else is this part's.
#include <cstdint>

#include "net/transport/endpoint.h"
#include "net/transport/packets.h"

namespace Brel::Net {

class JoinProtocol {
 public:
  virtual ~JoinProtocol() = default;

  // Receiving thread.
  virtual void OnJoin(const Join& packet, const Endpoint& sender, std::uint32_t now) = 0;
  virtual void OnJoinData(const JoinData& packet, const Endpoint& sender, std::uint32_t now) = 0;
  virtual void OnAcceptData(const AcceptData& packet, const Endpoint& sender, std::uint32_t now) = 0;
  virtual void OnRejectData(const RejectData& packet, const Endpoint& sender, std::uint32_t now) = 0;
  virtual void OnRedirect(const Redirect& packet, const Endpoint& sender, std::uint32_t now) = 0;
  virtual void OnKickNotice(const KickNotice& packet, const Endpoint& sender, std::uint32_t now) = 0;
  virtual void OnLeaveNotice(const LeaveNotice& packet, const Endpoint& sender, std::uint32_t now) = 0;
  // A PeerCheck step 2: the sender reports that `reached` (another node) reached it.
  virtual void OnPeerCheckReport(const Endpoint& sender, const Endpoint& reached, std::uint32_t now) = 0;

  // The interface's joining operations, on their caller's thread.
  virtual bool Connect(const char* host, std::uint16_t port, const void* data, std::uint32_t size) = 0;
  virtual void Reconnect() = 0;
  virtual void AcceptPeer(int index, std::uint32_t value, const void* data, int size) = 0;
  virtual void RejectPeer(int index, std::uint32_t value, const void* data, int size) = 0;
  // Leave and Close stop a running handshake before they act.
  virtual void StopHandshake() = 0;
};

}  // namespace Brel::Net
