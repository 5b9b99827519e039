#include "render/script/draw_command_slot.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "host/memory/sqrat_pool_allocator.h"

namespace Torvan {

// Game thread only, so neither side takes a lock or counts atomically.
struct SlotConnection::Node {
  // Null once the connection has ended (disconnected, cleared, or the slot gone).
  DrawCommandSlot::Signal* signal = nullptr;
  // Where the call sits: in the signal's calls, or in its pending ones while `pending`.
  std::uint32_t index = 0;
  bool pending = false;
  // The connection and, while connected, the slot.
  std::uint8_t holders = 2;
  // What a connected std::function runs; the call's object is then this node.
  std::function<void()> function;
};

struct DrawCommandSlot::Signal {
  struct Entry {
    DrawCall call;  // call.draw null: ended, skipped until the array is next compacted
    SlotConnection::Node* node;
    int order;
  };

  // By order, then connection order: what Execute runs.
  std::vector<Entry> calls;
  // Connected while an Execute runs: placed when the outermost one ends, so a walk never sees its array
  // move and runs only what was connected when it started.
  std::vector<Entry> pending;
  std::uint32_t running = 0;
  std::size_t ended = 0;  // ended entries still in `calls`
  // Nodes the slot lets go of during a walk: a function may end its own connection (or the slot) while
  // it runs, and its node holds it.
  std::vector<SlotConnection::Node*> retired;

  ~Signal() { EndAll(); }

  static void Release(SlotConnection::Node* node) noexcept {
    if (--node->holders == 0) delete node;
  }

  void LetGo(SlotConnection::Node* node) noexcept {
    if (running > 0) {
      try {
        retired.push_back(node);
        return;
      } catch (const std::bad_alloc&) {
        // Kept for good: a node is small, and the function may still be running.
        return;
      }
    }
    Release(node);
  }

  void Insert(const Entry& entry) {
    const auto at = std::upper_bound(calls.begin(), calls.end(), entry.order,
                                     [](int order, const Entry& e) { return order < e.order; });
    const std::size_t index = std::size_t(at - calls.begin());
    calls.insert(at, entry);
    for (std::size_t i = index; i < calls.size(); ++i)
      if (calls[i].node) calls[i].node->index = std::uint32_t(i);
  }

  void Add(const Entry& entry) {
    if (running == 0) return Insert(entry);
    entry.node->pending = true;
    entry.node->index = std::uint32_t(pending.size());
    pending.push_back(entry);
  }

  // Ends `node`'s entry; the array changes only outside a walk.
  void Remove(SlotConnection::Node* node) noexcept {
    const bool wasPending = node->pending;
    Entry& entry = wasPending ? pending[node->index] : calls[node->index];
    entry.call.draw = nullptr;
    entry.node = nullptr;
    node->signal = nullptr;
    node->pending = false;
    LetGo(node);
    if (!wasPending) ++ended;
    if (running == 0) Compact();
  }

  // Drops ended entries once they are half the array: each removal costs a constant on average.
  void Compact() noexcept {
    if (ended == 0 || ended * 2 < calls.size()) return;
    std::size_t kept = 0;
    for (Entry& entry : calls) {
      if (!entry.call.draw) continue;
      entry.node->index = std::uint32_t(kept);
      calls[kept++] = entry;
    }
    calls.resize(kept);
    ended = 0;
  }

  // After the outermost walk: pending connections take their places. Any that cannot (no memory) wait
  // for the next walk's end.
  void Settle() noexcept {
    std::size_t placed = 0;
    try {
      for (; placed < pending.size(); ++placed) {
        Entry& entry = pending[placed];
        if (!entry.call.draw) continue;
        Insert(entry);
        entry.node->pending = false;
      }
    } catch (const std::bad_alloc&) {
    }
    pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(placed));
    for (std::size_t i = 0; i < pending.size(); ++i)
      if (pending[i].node) pending[i].node->index = std::uint32_t(i);
    Compact();
    for (SlotConnection::Node* node : retired) Release(node);
    retired.clear();
  }

  void EndAll() noexcept {
    for (std::vector<Entry>* list : {&calls, &pending})
      for (Entry& entry : *list) {
        if (!entry.call.draw) continue;
        entry.node->signal = nullptr;
        entry.node->pending = false;
        LetGo(entry.node);
        entry.call.draw = nullptr;
        entry.node = nullptr;
      }
    pending.clear();
    if (running == 0) {
      calls.clear();
      ended = 0;
    } else {
      ended = calls.size();
    }
  }
};

SlotConnection& SlotConnection::operator=(SlotConnection&& other) noexcept {
  if (this == &other) return *this;
  Disconnect();
  node_ = other.node_;
  other.node_ = nullptr;
  return *this;
}

void SlotConnection::Disconnect() noexcept {
  if (!node_) return;
  if (node_->signal) node_->signal->Remove(node_);
  DrawCommandSlot::Signal::Release(node_);
  node_ = nullptr;
}

bool SlotConnection::Connected() const noexcept { return node_ && node_->signal; }

DrawCommandSlot::DrawCommandSlot() : signal_(std::make_shared<Signal>()) {}

DrawCommandSlot::~DrawCommandSlot() { signal_->EndAll(); }

namespace {

// Places `node` (new, held by nobody yet) with `call` into `signal`, or deletes it when that fails.
SlotConnection Place(DrawCommandSlot::Signal& signal, std::unique_ptr<SlotConnection::Node> node,
                     DrawCall call, int order) {
  node->signal = &signal;
  signal.Add({call, node.get(), order});
  return SlotConnection(node.release());
}

}  // namespace

SlotConnection DrawCommandSlot::Connect(int order, DrawCall call) {
  return Place(*signal_, std::make_unique<SlotConnection::Node>(), call, order);
}

SlotConnection DrawCommandSlot::Connect(int order, std::function<void()> function) {
  auto node = std::make_unique<SlotConnection::Node>();
  node->function = std::move(function);
  const DrawCall call{[](void* self) { static_cast<SlotConnection::Node*>(self)->function(); }, node.get()};
  return Place(*signal_, std::move(node), call, order);
}

void DrawCommandSlot::Execute() {
  if (!shown_) return;
  // Holds the array should a draw function end the slot.
  const std::shared_ptr<Signal> signal = signal_;
  struct Walk {
    Signal& signal;
    explicit Walk(Signal& s) : signal(s) { ++signal.running; }
    ~Walk() {
      if (--signal.running == 0) signal.Settle();
    }
  } walk(*signal);
  // Each drawable's own lines are asked for kFar calls ahead, what they point to kNear calls ahead.
  // An ended entry's object may be gone: its hook is not called.
  constexpr std::size_t kFar = 8, kNear = 4;
  const Signal::Entry* const calls = signal->calls.data();
  const std::size_t count = signal->calls.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kFar < count) {
      const DrawCall& far = calls[i + kFar].call;
      if (!far.prefetch)
        __builtin_prefetch(far.self);
      else if (far.draw)
        far.prefetch(far.self, false);
    }
    if (i + kNear < count) {
      const DrawCall& near = calls[i + kNear].call;
      if (near.prefetch && near.draw) near.prefetch(near.self, true);
    }
    const DrawCall& call = calls[i].call;
    if (call.draw) call.draw(call.self);
  }
}

void DrawCommandSlot::Clear() { signal_->EndAll(); }

std::size_t DrawCommandSlot::Size() const {
  std::size_t live = signal_->calls.size() - signal_->ended;
  for (const Signal::Entry& entry : signal_->pending) live += entry.call.draw ? 1 : 0;
  return live;
}

void DrawCommandRef::Execute() const {
  if (const auto target = slot.lock()) target->Execute();
}

void DrawCommandRef::Clear() const {
  if (const auto target = slot.lock()) target->Clear();
}

void ConnectRenderSlot(SlotConnection& connection, const DrawCommandRef& ref, int order, DrawCall call) {
  connection.Disconnect();
  if (const std::shared_ptr<DrawCommandSlot> slot = ref.slot.lock()) connection = slot->Connect(order, call);
}

namespace {

constexpr char kClassName[] = "DrawCommand";

// Instances are made only by native code, as copies of a reference.
struct DrawCommandPolicy : Sqrat::PoolAllocator<DrawCommandRef> {
  static constexpr bool kHasConstructor = false;
};

// Show(value): any value, taken by its truth value.
SQInteger Show(HSQUIRRELVM vm) {
  if (sq_gettop(vm) != 2) return sq_throwerror(vm, "wrong number of parameters");
  DrawCommandRef* ref = nullptr;
  if (Sqrat::ClassType<DrawCommandRef>::Native(vm, 1, ref) != Sqrat::InstanceLookup::kFound)
    return sq_throwerror(vm, "this function isn't static");
  SQBool shown = SQFalse;
  sq_tobool(vm, 2, &shown);
  if (const auto slot = ref->slot.lock()) slot->Show(shown != SQFalse);
  return 0;
}

}  // namespace

void RegisterDrawCommandClass(HSQUIRRELVM vm) {
  Sqrat::Class<DrawCommandRef, DrawCommandPolicy> slotClass(vm, kClassName);
  slotClass.Func("Execute", &DrawCommandRef::Execute).Func("Clear", &DrawCommandRef::Clear);
  slotClass.SquirrelFunc("Show", &Show);
}

void PushDrawCommand(HSQUIRRELVM vm, const std::shared_ptr<DrawCommandSlot>& slot) {
  Sqrat::ClassType<DrawCommandRef>::PushCopy(vm, DrawCommandRef{slot});
}

}  // namespace Torvan
