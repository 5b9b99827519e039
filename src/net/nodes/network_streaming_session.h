#pragma once
// Torvan::NetworkStreamingSession: the recorded input of an input session streamed to children, or
// played from the parent. One class serves both ends:
//   - serving: over the node's input session at BeginStreaming, with its recorder's header table packed
//     and cut into StreamHeader fragments; it answers each child's StreamRequest with the fragment asked
//     for, the next words of every track (at most 24 a track), or StreamIdle once the stream is over;
//   - playing: it keeps the StreamHeader fragments received in order until the header is whole, then
//     Complete makes an input session (one recorder track per stream track, each replayed into a new
//     InputSingle) into which StreamInput records are written. A complete play session also answers
//     requests from its own children, so a stream passes down the tree.
// The stream id is the input session's id.
//
// Threads: requests, fragments and input arrive on the receiving thread; Complete, the request, the
// pacing and the ending run on the game thread. One lock guards the fragments and the input session
// pointer; the tracks are guarded by the recorder.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include <sqrat.h>

#include "net/nodes/network_input_session.h"
#include "net/nodes/stream_messages.h"

namespace Torvan {

class NetworkStreamingSession {
 public:
  // A play session that ignores the late headers of stream `endedStreamId` (0: none).
  explicit NetworkStreamingSession(std::uint32_t endedStreamId = 0);
  // A serving session over `input` whose header packed to `packed`; empty bytes or no input: a session
  // that answers no request.
  NetworkStreamingSession(std::shared_ptr<NetworkInputSession> input, std::span<const std::uint8_t> packed);

  std::uint32_t EndedStreamId() const { return endedStreamId_; }
  // Null until a play session is complete (and for a serving session that answers nothing).
  std::shared_ptr<NetworkInputSession> InputSession() const;
  // The input session's id; 0 without one.
  std::uint32_t StreamId() const;
  std::size_t FragmentsHeld() const;

  // Serving (receiving thread): the answer to `request` built in `reply`; its length, 0 for none.
  std::size_t Answer(const StreamRequestView& request, std::vector<std::uint8_t>& reply) const;

  // Playing. A fragment of the header, taken only in order; true when it was the last one.
  bool TakeHeader(const StreamHeaderView& fragment, std::span<const std::uint8_t> message);
  // Records of the stream, written into the tracks where they join what the tracks hold.
  void TakeInput(const StreamInputView& input);
  // The StreamRequest for what is held (game thread); returns its length.
  std::size_t BuildRequest(std::vector<std::uint8_t>& out) const;
  // The header is whole: unpacks it into a new table and makes the input session, whose recorder and
  // devices go to the two objects. A header that does not unpack is dropped (the fragments are asked for
  // again) and false is answered. Without a machine the header is not unpacked and the objects stay null.
  bool Complete(HSQUIRRELVM vm, Sqrat::Object& recorderObject, Sqrat::Object& deviceObject);
  // Words every track holds ahead of its replay, the least of them; the largest u32 without tracks.
  std::uint32_t Buffered() const;

 private:
  const std::uint32_t endedStreamId_;
  mutable std::mutex lock_;
  std::shared_ptr<NetworkInputSession> input_;
  std::vector<std::vector<std::uint8_t>> fragments_;
};

}  // namespace Torvan
