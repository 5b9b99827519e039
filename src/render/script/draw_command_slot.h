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

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>

#include "sqrat.h"

namespace Torvan {

// A draw function as a plain function and its object: held inline by the signal, no allocation.
struct DrawCall {
  void (*draw)(void* self);
  void* self;
  void operator()() const { draw(self); }
};

class DrawCommandSlot {
 public:
  DrawCommandSlot();
  ~DrawCommandSlot();
  DrawCommandSlot(const DrawCommandSlot&) = delete;
  DrawCommandSlot& operator=(const DrawCommandSlot&) = delete;

  // Connects at the back of group `order`.
  boost::signals2::connection Connect(int order, DrawCall call);
  boost::signals2::connection Connect(int order, std::function<void()> function);
  // Runs every connected function when shown. An exception from one leaves Execute.
  void Execute();
  // Disconnects every function; the drawables keep their now disconnected connections.
  void Clear();
  void Show(bool shown) { shown_ = shown; }
  bool Shown() const { return shown_; }
  // How many functions are connected.
  std::size_t Size() const;

 private:
  struct Signal;
  std::unique_ptr<Signal> signal_;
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
void ConnectRenderSlot(boost::signals2::connection& connection, const DrawCommandRef& ref, int order,
                       DrawCall call);

// Registers the slot class in the machine of `vm` without binding it under a name.
void RegisterDrawCommandClass(HSQUIRRELVM vm);
// Pushes a new instance that refers to `slot` (null when the class is not registered in `vm`).
void PushDrawCommand(HSQUIRRELVM vm, const std::shared_ptr<DrawCommandSlot>& slot);

}  // namespace Torvan
