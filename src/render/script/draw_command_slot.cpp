#include "render/script/draw_command_slot.h"

#include <boost/function.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/dummy_mutex.hpp>
#include <boost/signals2/signal_type.hpp>

#include <new>
#include <utility>

#include "host/memory/sqrat_pool_allocator.h"

namespace Torvan {

namespace signals2 = boost::signals2;

struct SlotConnection::Handle {
  signals2::connection connection;
};

SlotConnection::SlotConnection() noexcept {
  static_assert(sizeof(Handle) <= sizeof(storage_) && alignof(Handle) <= alignof(void*),
                "the connection no longer fits its storage");
  new (storage_) Handle();
}

SlotConnection::SlotConnection(Handle&& handle) noexcept { new (storage_) Handle(std::move(handle)); }

SlotConnection::SlotConnection(SlotConnection&& other) noexcept {
  new (storage_) Handle(std::move(other.Get()));
  other.Get().connection = {};
}

SlotConnection& SlotConnection::operator=(SlotConnection&& other) noexcept {
  if (this == &other) return *this;
  Disconnect();
  Get().connection = std::move(other.Get().connection);
  other.Get().connection = {};
  return *this;
}

SlotConnection::~SlotConnection() {
  Disconnect();
  Get().~Handle();
}

void SlotConnection::Disconnect() noexcept { Get().connection.disconnect(); }

bool SlotConnection::Connected() const noexcept { return Get().connection.connected(); }

SlotConnection::Handle& SlotConnection::Get() noexcept {
  return *std::launder(reinterpret_cast<Handle*>(storage_));
}

const SlotConnection::Handle& SlotConnection::Get() const noexcept {
  return *std::launder(reinterpret_cast<const Handle*>(storage_));
}

// Game thread only, so the signal takes no lock.
struct DrawCommandSlot::Signal
    : signals2::signal_type<void(), signals2::keywords::group_type<int>,
                            signals2::keywords::slot_function_type<boost::function<void()>>,
                            signals2::keywords::mutex_type<signals2::dummy_mutex>>::type {};

DrawCommandSlot::DrawCommandSlot() : signal_(std::make_unique<Signal>()) {}

DrawCommandSlot::~DrawCommandSlot() = default;

SlotConnection DrawCommandSlot::Connect(int order, DrawCall call) {
  return SlotConnection({signal_->connect(order, call, signals2::at_back)});
}

SlotConnection DrawCommandSlot::Connect(int order, std::function<void()> function) {
  return SlotConnection({signal_->connect(order, std::move(function), signals2::at_back)});
}

void DrawCommandSlot::Execute() {
  if (shown_) (*signal_)();
}

void DrawCommandSlot::Clear() { signal_->disconnect_all_slots(); }

std::size_t DrawCommandSlot::Size() const { return signal_->num_slots(); }

void DrawCommandRef::Execute() const {
  if (const auto target = slot.lock()) target->Execute();
}

void DrawCommandRef::Clear() const {
  if (const auto target = slot.lock()) target->Clear();
}

void ConnectRenderSlot(SlotConnection& connection, const DrawCommandRef& ref, int order, DrawCall call) {
  connection = SlotConnection();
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
