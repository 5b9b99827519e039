#include "net/nodes/network_streaming_session.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "input/script/input_recorder_class.h"
#include "net/nodes/framework_messages.h"
#include "net/tables/peer_table.h"

namespace Torvan {

namespace {

// Words a record may carry so that a StreamInput of `tracks` records stays within one payload: 24, or
// fewer for streams of more than 22 tracks.
std::uint32_t RecordWords(std::size_t tracks) {
  const std::size_t fixed = kStreamInputPrefixBytes + kStreamRecordPrefixBytes * tracks;
  if (fixed >= kMaxMessageBytes) return 0;
  return static_cast<std::uint32_t>(
      std::min<std::size_t>(kStreamRecordWords, (kMaxMessageBytes - fixed) / (2 * tracks)));
}

std::size_t Idle(std::vector<std::uint8_t>& reply, std::uint32_t streamId) {
  std::uint8_t idle[kStreamIdleBytes];
  EncodeStreamIdle(idle, streamId);
  reply.assign(idle, idle + kStreamIdleBytes);
  return kStreamIdleBytes;
}

}  // namespace

NetworkStreamingSession::NetworkStreamingSession(std::uint32_t endedStreamId)
    : endedStreamId_(endedStreamId) {}

NetworkStreamingSession::NetworkStreamingSession(std::shared_ptr<NetworkInputSession> input,
                                                 std::span<const std::uint8_t> packed)
    : endedStreamId_(0) {
  if (!input || packed.empty() || packed.size() > kMaxStreamHeaderBytes) return;
  fragments_ = BuildStreamHeaders(static_cast<std::uint8_t>(input->PlayerCount()), input->Id(), packed);
  input_ = std::move(input);
}

std::shared_ptr<NetworkInputSession> NetworkStreamingSession::InputSession() const {
  std::lock_guard hold(lock_);
  return input_;
}

std::uint32_t NetworkStreamingSession::StreamId() const {
  const std::shared_ptr<NetworkInputSession> input = InputSession();
  return input ? input->Id() : 0;
}

std::size_t NetworkStreamingSession::FragmentsHeld() const {
  std::lock_guard hold(lock_);
  return fragments_.size();
}

std::size_t NetworkStreamingSession::Answer(const StreamRequestView& request,
                                            std::vector<std::uint8_t>& reply) const {
  if (endedStreamId_ != 0 && endedStreamId_ == request.streamId) return Idle(reply, request.streamId);
  std::shared_ptr<NetworkInputSession> input;
  {
    std::lock_guard hold(lock_);
    input = input_;
    const std::uint32_t streamId = input ? input->Id() : 0;
    if (streamId == 0 || fragments_.empty()) return 0;
    if (request.streamId == 0) {
      // One asking past the end starts over; a player ignores fragment 0 once it holds one.
      const std::size_t index = request.fragment < fragments_.size() ? request.fragment : 0;
      reply = fragments_[index];
      // Built when the session may not have been started yet.
      SetStreamId(reply.data(), streamId);
      return reply.size();
    }
    if (request.streamId != streamId) return Idle(reply, request.streamId);
  }
  const std::uint32_t streamId = request.streamId;
  const std::size_t tracks = static_cast<std::size_t>(input->PlayerCount());
  if (request.Tracks() != tracks) return 0;
  Brel::InputRecorder& recorder = *input->Recorder();
  bool over = true;
  for (std::size_t i = 0; i < tracks && over; ++i) {
    const Brel::InputRecorder::Device* track = recorder.Track(static_cast<std::int32_t>(i));
    over = track->Ended() && static_cast<std::uint32_t>(track->Count()) <= request.Position(i);
  }
  if (tracks == 0 || over) return Idle(reply, streamId);

  const std::uint32_t most = RecordWords(tracks);
  reply.resize(kStreamInputPrefixBytes + tracks * (kStreamRecordPrefixBytes + 2 * std::size_t{most}));
  EncodeStreamInputPrefix(reply.data(), static_cast<std::uint8_t>(tracks), streamId);
  std::size_t length = kStreamInputPrefixBytes;
  std::size_t words = 0;
  std::uint16_t read[kStreamRecordWords];
  for (std::size_t i = 0; i < tracks; ++i) {
    const std::uint32_t from = request.Position(i);
    std::int32_t k = 0;
    // A position past any track (a forged one among them) gets no words, never a wrapped window.
    if (from < static_cast<std::uint32_t>(Brel::InputRecorder::kMaxTrackWords))
      k = recorder.ReadTrack(static_cast<std::int32_t>(i), read, static_cast<std::int32_t>(from),
                             static_cast<std::int32_t>(from + most));
    length += AppendStreamRecord(reply.data() + length, from,
                                 std::span<const std::uint16_t>(read, static_cast<std::size_t>(k)));
    words += static_cast<std::size_t>(k);
  }
  return words > 0 ? length : 0;
}

bool NetworkStreamingSession::TakeHeader(const StreamHeaderView& fragment,
                                         std::span<const std::uint8_t> message) {
  std::lock_guard hold(lock_);
  if (input_ || fragment.streamId == endedStreamId_) return false;
  if (!fragments_.empty()) {
    const StreamHeaderView first = *DecodeStreamHeader(fragments_.front());
    if (first.streamId != fragment.streamId)
      fragments_.clear();
    else if (!fragment.SameHeader(first))
      return false;
  }
  if (fragment.index != fragments_.size()) return false;
  fragments_.emplace_back(message.begin(), message.end());
  return fragment.index + 1 == fragment.count;
}

void NetworkStreamingSession::TakeInput(const StreamInputView& message) {
  const std::shared_ptr<NetworkInputSession> input = InputSession();
  if (!input || input->Id() != message.streamId ||
      message.records != static_cast<std::size_t>(input->PlayerCount()))
    return;
  Brel::InputRecorder& recorder = *input->Recorder();
  message.ForEach([&recorder](std::size_t track, const StreamRecord& record) {
    // The recorder takes a window only where it joins the words it holds; past its limit nothing.
    if (record.end > static_cast<std::uint32_t>(Brel::InputRecorder::kMaxTrackWords)) return;
    std::uint16_t words[kStreamRecordWords];
    for (std::uint32_t i = 0; i < record.end - record.first; ++i) words[i] = record.Word(i);
    recorder.WriteTrack(static_cast<std::int32_t>(track), words, static_cast<std::int32_t>(record.first),
                        static_cast<std::int32_t>(record.end));
  });
}

std::size_t NetworkStreamingSession::BuildRequest(std::vector<std::uint8_t>& out) const {
  std::lock_guard hold(lock_);
  if (!input_ || input_->Id() == 0) {
    out.resize(kStreamRequestBytes);
    return EncodeHeaderRequest(out.data(), static_cast<std::uint8_t>(fragments_.size()));
  }
  const int tracks = input_->PlayerCount();
  std::vector<std::uint32_t> held(static_cast<std::size_t>(tracks));
  for (int i = 0; i < tracks; ++i)
    held[i] = static_cast<std::uint32_t>(input_->Recorder()->Track(i)->Count());
  out.resize(StreamRequestBytes(held.size()));
  return EncodeInputRequest(out.data(), input_->Id(), held);
}

bool NetworkStreamingSession::Complete(HSQUIRRELVM vm, Sqrat::Object& recorderObject,
                                       Sqrat::Object& deviceObject) {
  std::vector<std::vector<std::uint8_t>> fragments;
  {
    std::lock_guard hold(lock_);
    if (input_ || fragments_.empty()) return false;
    fragments = fragments_;
  }
  const StreamHeaderView first = *DecodeStreamHeader(fragments.front());
  if (fragments.size() != first.count) return false;
  // Every fragment was checked against the first, so each lies inside the total.
  std::vector<std::uint8_t> packed(first.total);
  for (const std::vector<std::uint8_t>& message : fragments) {
    const StreamHeaderView fragment = *DecodeStreamHeader(message);
    std::memcpy(packed.data() + fragment.offset, fragment.data.data(), fragment.data.size());
  }
  // Without a machine (a native player) there is no table to hold the header.
  const Sqrat::Object header = vm ? Sqrat::Table(vm) : Sqrat::Object();
  if (vm &&
      !UnpackPeerTable(vm, header.GetObject(), packed.data(), static_cast<std::uint32_t>(packed.size()))) {
    std::lock_guard hold(lock_);
    fragments_.clear();
    return false;
  }
  auto input = std::make_shared<NetworkInputSession>();
  input->Init(first.tracks, false, Sqrat::Object(), vm, recorderObject, deviceObject);
  input->Recorder()->SetUserdata(header);
  input->Start(first.streamId, 0);
  std::lock_guard hold(lock_);
  input_ = std::move(input);
  return true;
}

std::uint32_t NetworkStreamingSession::Buffered() const {
  const std::shared_ptr<NetworkInputSession> input = InputSession();
  std::uint32_t least = std::numeric_limits<std::uint32_t>::max();
  if (!input) return least;
  for (int i = 0; i < input->PlayerCount(); ++i) {
    const Brel::InputRecorder::Device* track = input->Recorder()->Track(i);
    const std::int32_t count = track->Count(), position = track->Position();
    least = std::min(least, count > position ? static_cast<std::uint32_t>(count - position) : 0u);
  }
  return least;
}

}  // namespace Torvan
