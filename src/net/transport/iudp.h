#pragma once
// The transport of network play as the nodes see it: one UDP socket per node, a server side with
// numbered slots and a client side that joins one server.
#include <cstdint>
#include <string>

#include "net/transport/iudp_receive_callback.h"

namespace Brel {

class IUDP {
 public:
  virtual ~IUDP() = default;

  // Binds the socket (port 0: the system chooses), derives the session identifier from `name` (none:
  // the program's own), makes maxPeers free slots (at most 255) and starts the transport's threads.
  virtual bool Open(std::uint32_t maxPeers, std::uint16_t port, const char* name) = 0;
  // Leaves the server, kicks every peer, sends what is still queued (the notices last) and stops the
  // threads.
  virtual void Close() = 0;
  // Starts joining `host` (none: the last host) with `size` bytes of join data, at most 65534; size
  // 65535 without data keeps the last join data. False for a host that does not resolve and bad sizes.
  virtual bool Connect(const char* host, std::uint16_t port, const void* data, std::uint32_t size) = 0;
  // Joins the last host again with the last join data.
  virtual void Reconnect() = 0;
  virtual void Leave() = 0;
  virtual int GetState() = 0;
  // Payloads of kMaxPayload bytes or fewer; larger ones are not sent.
  virtual void SendToServer(const void* data, std::uint32_t size) = 0;
  // Kept in its place for the script method Standby; always false.
  virtual bool Reserved(std::uint32_t, const char*, int) = 0;
  // size -1 resends what the slot stores.
  virtual void AcceptPeer(int index, std::uint32_t value, const void* data, int size) = 0;
  virtual void RejectPeer(int index, std::uint32_t value, const void* data, int size) = 0;
  virtual void Kick(int index, bool flag) = 0;
  virtual void SendTo(int index, const void* data, std::uint32_t size) = 0;
  virtual void Broadcast(const void* data, std::uint32_t size) = 0;
  // 1 for an index at or beyond maxPeers.
  virtual int GetPeerState(int index) = 0;
  virtual std::uint32_t GetRTT() = 0;
  // 0 for an index at or beyond maxPeers.
  virtual std::uint32_t GetPeerRTT(int index) = 0;
  // Not owned; without one the transport's reports are dropped.
  virtual void SetCallback(IUDPReceiveCallback* callback) = 0;
  // The address and port of the peer in slot index, as text for logs; empty beyond maxPeers.
  virtual std::string GetPeerAddress(int index) = 0;
};

}  // namespace Brel
