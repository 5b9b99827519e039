#pragma once

// Draw command slots: named lists of draw functions that the drawing scripts run in the order they
// choose.
//
// A slot is a signal without arguments whose functions sit in integer groups: Execute runs the groups
// in ascending order and the functions of one group in connection order, and does nothing while the
// slot is hidden. The graphics module's registry owns every slot; drawables hold only their
// connection, which ends with the slot.
//
// Script side: the slot class ("DrawCommand" in error texts) is registered in both machines without a
// name, so scripts only receive instances. An instance holds its slot weakly: once the slot is replaced
// by another of the same name, or the module is finalised, the instance does nothing. Game thread only.
//
// A slot keeps its functions in one array, in the order Execute runs them: a frame's walk reads it
// front to back and asks for each drawable's lines a few calls before it is drawn.

#include <functional>
#include <memory>

#include "sqrat.h"

namespace Torvan {

// A drawable's hold on one function connected to a slot. It ends the connection when destroyed and when
// another is moved over it; a default one holds none. Ending a connection whose slot has ended does
// nothing.
class SlotConnection {
 public:
  // What the slot and the connection share of one connection; complete only in draw_command_slot.cpp.
  struct Node;

  SlotConnection() noexcept = default;
  explicit SlotConnection(Node* node) noexcept : node_(node) {}
  SlotConnection(SlotConnection&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
  SlotConnection& operator=(SlotConnection&& other) noexcept;
  SlotConnection(const SlotConnection&) = delete;
  SlotConnection& operator=(const SlotConnection&) = delete;
  ~SlotConnection() { Disconnect(); }

  void Disconnect() noexcept;
  bool Connected() const noexcept;

 private:
  Node* node_ = nullptr;
};

// A draw function as a plain function and its object: held inline by the slot, no allocation.
// `prefetch`, when set, asks for the lines `draw` reads. The slot calls it twice before `draw`: first
// with `follow` false, when it may only ask for lines of the object itself and must read none, then a
// few calls later with `follow` true, once those are on their way, to read them and ask for the parts
// they point to. Without it the slot asks for the object's first line.
struct DrawCall {
  void (*draw)(void* self);
  void* self;
  void (*prefetch)(const void* self, bool follow) = nullptr;
  void operator()() const { draw(self); }
};

class DrawCommandSlot {
 public:
  DrawCommandSlot();
  ~DrawCommandSlot();
  DrawCommandSlot(const DrawCommandSlot&) = delete;
  DrawCommandSlot& operator=(const DrawCommandSlot&) = delete;

  // Connects at the back of group `order`, for as long as the returned connection is held.
  [[nodiscard]] SlotConnection Connect(int order, DrawCall call);
  [[nodiscard]] SlotConnection Connect(int order, std::function<void()> function);
  // Runs every connected function when shown. An exception from one leaves Execute.
  void Execute();
  // Disconnects every function; the drawables keep their now disconnected connections.
  void Clear();
  void Show(bool shown) { shown_ = shown; }
  bool Shown() const { return shown_; }
  // How many functions are connected.
  std::size_t Size() const;

  // The array of calls; complete only in draw_command_slot.cpp.
  struct Signal;

 private:
  // Shared with a running Execute, so a draw function that ends the slot does not end the walk's array.
  std::shared_ptr<Signal> signal_;
  bool shown_ = true;
};

// The object behind a script instance of the slot class.
struct DrawCommandRef {
  std::weak_ptr<DrawCommandSlot> slot;

  // The script methods; an ended slot does nothing.
  void Execute() const;
  void Clear() const;
};

// The drawable contract's ConnectRenderSlot: disconnects `connection`, then connects `call` to the
// slot `ref` names in group `order` and stores the new connection (none when the slot has ended).
void ConnectRenderSlot(SlotConnection& connection, const DrawCommandRef& ref, int order, DrawCall call);

// The draw call that runs `Method` of `object`.
template <auto Method, class C>
DrawCall DrawCallOf(C& object) {
  return {[](void* self) { (static_cast<C*>(self)->*Method)(); }, &object};
}

// The same, with `Prefetch` (a const method taking `follow`) asking for the lines `Method` reads.
template <auto Method, auto Prefetch, class C>
DrawCall DrawCallOf(C& object) {
  return {[](void* self) { (static_cast<C*>(self)->*Method)(); }, &object,
          [](const void* self, bool follow) { (static_cast<const C*>(self)->*Prefetch)(follow); }};
}

// The drawable contract's slot half for a drawable C that draws with C::Draw(): one connection, replaced
// by each ConnectRenderSlot and ended by DisconnectRenderSlot or with the drawable.
template <class C>
class SlotDrawable {
 public:
  SlotDrawable() = default;
  // The slot calls the drawable at its address, so a drawable stays where it was made.
  SlotDrawable(const SlotDrawable&) = delete;
  SlotDrawable& operator=(const SlotDrawable&) = delete;

  void ConnectRenderSlot(const DrawCommandRef& slot, int order) {
    Torvan::ConnectRenderSlot(connection_, slot, order, DrawCallOf<&C::Draw>(static_cast<C&>(*this)));
  }
  void DisconnectRenderSlot() { connection_.Disconnect(); }

 private:
  SlotConnection connection_;
};

// Binds the script methods ConnectRenderSlot(slot, order) and DisconnectRenderSlot() of the drawable
// class C into its class builder `kind`.
template <class C, class Kind>
void BindDrawable(Kind& kind) {
  kind.Func("ConnectRenderSlot", &C::ConnectRenderSlot)
      .Func("DisconnectRenderSlot", &C::DisconnectRenderSlot);
}

// Registers the slot class in the machine of `vm` without binding it under a name.
void RegisterDrawCommandClass(HSQUIRRELVM vm);
// Pushes a new instance that refers to `slot` (null when the class is not registered in `vm`).
void PushDrawCommand(HSQUIRRELVM vm, const std::shared_ptr<DrawCommandSlot>& slot);

}  // namespace Torvan
