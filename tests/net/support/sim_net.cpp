#include "net/support/sim_net.h"

namespace vemra::test {

bool SimNet::Node::Send(std::span<const std::uint8_t> datagram, const Endpoint& to) {
  net_.Route(endpoint_, to, {datagram.begin(), datagram.end()});
  return true;
}

Endpoint NatBox::Outbound(const Endpoint& inside, const Endpoint& to) {
  const auto key = std::make_pair(inside, portPerDestination ? to : Endpoint{});
  auto mapping = mappings.find(key);
  if (mapping == mappings.end()) {
    mapping = mappings.emplace(key, nextPort++).first;
    insideOf[mapping->second] = inside;
  }
  allowed[{mapping->second, to}] = true;
  return {publicAddress, mapping->second};
}

std::optional<Endpoint> NatBox::Inbound(std::uint16_t port, const Endpoint& from) const {
  const auto inside = insideOf.find(port);
  if (inside == insideOf.end() || !allowed.contains({port, from})) return std::nullopt;
  return inside->second;
}

void SimNet::Node::StartHandshake(HandshakePass pass) {
  pass_ = std::move(pass);
  SchedulePass(++handshake_, net_.Now());
}

void SimNet::Node::SchedulePass(std::uint64_t handshake, std::uint32_t time) {
  net_.Schedule(time, [this, handshake] {
    if (handshake != handshake_) return;
    if (const auto next = pass_(net_.Now())) SchedulePass(handshake, net_.Now() + *next);
  });
}

NatBox& SimNet::AddNatBox(std::uint32_t publicAddress, bool portPerDestination) {
  NatBox& box = boxes_[publicAddress];
  box.publicAddress = publicAddress;
  box.portPerDestination = portPerDestination;
  return box;
}

void SimNet::PlaceBehind(const Endpoint& inside, std::uint32_t publicAddress) {
  behind_[inside] = publicAddress;
}

SimNet::Node& SimNet::AddNode(const Endpoint& endpoint, std::uint32_t maxPeers, bool keepAlive) {
  auto& node = nodes_[endpoint];
  node = std::make_unique<Node>(*this, endpoint);
  node->Core().Start(maxPeers, Brel::Net::MakeSessionId(nullptr), endpoint);
  if (keepAlive) ScheduleKeepAlive(*node, now_);
  return *node;
}

void SimNet::SetLink(const Endpoint& from, const Endpoint& to, const LinkImpairment& impairment) {
  links_[{from, to}] = impairment;
}

void SimNet::SetPartition(const Endpoint& a, const Endpoint& b, bool cut) {
  cut_[{a, b}] = cut;
  cut_[{b, a}] = cut;
}

void SimNet::Inject(const Endpoint& from, const Endpoint& to, std::span<const std::uint8_t> datagram) {
  Route(from, to, {datagram.begin(), datagram.end()});
}

void SimNet::Advance(std::uint32_t ms) {
  const std::uint32_t end = now_ + ms;
  while (!events_.empty() && events_.top().time <= end) {
    Event event = events_.top();
    events_.pop();
    now_ = event.time;
    event.run();
  }
  now_ = end;
}

std::vector<SentDatagram> SimNet::Sent(const Endpoint& from, const Endpoint& to, std::uint8_t type) const {
  std::vector<SentDatagram> found;
  for (const SentDatagram& sent : log_)
    if (sent.from == from && sent.to == to && !sent.bytes.empty() && sent.bytes[0] == type)
      found.push_back(sent);
  return found;
}

void SimNet::Schedule(std::uint32_t time, std::function<void()> run) {
  events_.push(Event{time, order_++, std::move(run)});
}

void SimNet::Route(const Endpoint& from, const Endpoint& to, std::vector<std::uint8_t> bytes) {
  log_.push_back({now_, from, to, bytes});
  if (const auto cut = cut_.find({from, to}); cut != cut_.end() && cut->second) return;
  // Through the sender's router, then the receiver's, which may filter the datagram out.
  Endpoint source = from, destination = to;
  if (const auto behind = behind_.find(from); behind != behind_.end())
    source = boxes_[behind->second].Outbound(from, to);
  if (const auto box = boxes_.find(to.address); box != boxes_.end()) {
    const auto inside = box->second.Inbound(to.port, source);
    if (!inside) return;
    destination = *inside;
  }
  const auto link = links_.find({from, to});
  const LinkImpairment impairment = link != links_.end() ? link->second : defaultLink_;
  std::uniform_real_distribution<double> chance(0, 1);
  if (impairment.loss > 0 && chance(random_) < impairment.loss) return;
  const int copies = impairment.duplicate > 0 && chance(random_) < impairment.duplicate ? 2 : 1;
  for (int copy = 0; copy < copies; ++copy) {
    std::uint32_t delay = impairment.delay;
    if (impairment.jitter) delay += static_cast<std::uint32_t>(random_() % (impairment.jitter + 1));
    // Held back behind what is sent in the next few milliseconds.
    if (impairment.reorder > 0 && chance(random_) < impairment.reorder)
      delay += 1 + static_cast<std::uint32_t>(random_() % 20);
    const auto node = nodes_.find(destination);
    if (node == nodes_.end()) continue;  // nobody there: the datagram is lost
    Node* target = node->second.get();
    Schedule(now_ + delay, [this, target, source, bytes] { target->Core().Dispatch(bytes, source, now_); });
  }
}

void SimNet::ScheduleKeepAlive(Node& node, std::uint32_t time) {
  Schedule(time, [this, &node] { ScheduleKeepAlive(node, now_ + node.Core().KeepAliveStep(now_)); });
}

}  // namespace vemra::test
