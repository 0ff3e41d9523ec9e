// Components: behaviour attached to a node, with the lifecycle of the frame contract.
#pragma once
#include <functional>
#include <memory>
#include <utility>

#include "platform/engine/copy_map.h"
#include "platform/engine/field_sink.h"
#include "platform/engine/field_visitor.h"
#include "platform/engine/routine.h"
#include "platform/engine/watch.h"

namespace sw {

class Node;
class Scene;
class Engine;

class Component {
 public:
  virtual ~Component() = default;
  // A copy is a new component: not attached, not started, with its own lifetime.
  Component(const Component& o) : enabled_(o.enabled_) {}
  Component& operator=(const Component&) = delete;

  Node& node() const { return *node_; }
  Scene& scene() const;
  Engine& engine() const;
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  // Enabled, on a node that is active with all its parents, and not yet destroyed.
  bool isActiveAndEnabled() const;
  bool started() const { return started_; }
  bool destroyed() const { return destroyed_; }

  // The class name shown in snapshots and logs.
  virtual const char* typeName() const = 0;
  // Lists every public field once, by its name: `v.field("bg", bg); v.field("speed", speed);`. Snapshots
  // read the values through it (a reference as the path of its node), template copies point the
  // references into the copied tree through it, and scripts find fields by name through it. Readers never
  // change a value; a base class's fields come first (call the base's visitFields).
  virtual void visitFields(FieldVisitor&) {}
  // Writes values for snapshots that are not fields (computed, or kept behind accessors).
  virtual void describe(FieldSink&) const {}
  // A copy for instantiating templates (every member copied; its references are then remapped through
  // visitFields); components that cannot be copied return none.
  virtual std::unique_ptr<Component> clone() const { return nullptr; }

  // Routines and delayed calls that belong to this component: they end, without running further, when it
  // is destroyed (and with the scene). The delayed call never runs inside this call.
  RoutineHandle startRoutine(Routine routine);
  RoutineHandle callLater(double seconds, std::function<void()> callback);

  // Lifetime token: expires when the component is freed (see Watch).
  std::weak_ptr<void> lifetime() const { return life_; }

 protected:
  Component() = default;
  // Runs inside the call that adds the component.
  virtual void onCreate() {}
  // Once, before the first per-frame step, in the first start phase in which the component is active.
  virtual void onStart() {}
  virtual void onFrame(float /*dt*/) {}
  virtual void onFixedStep(float /*step*/) {}
  // In deferred destruction, before the component is freed.
  virtual void onDestroy() {}

 private:
  friend class Node;
  friend class Scene;
  Node* node_ = nullptr;
  bool enabled_ = true;
  bool started_ = false;
  bool destroyed_ = false;
  std::shared_ptr<char> life_ = std::make_shared<char>(0);
};

// Base for concrete components: names the type and copies it for templates.
template <class T>
class Behaviour : public Component {
 public:
  std::unique_ptr<Component> clone() const override {
    return std::make_unique<T>(static_cast<const T&>(*this));
  }

  // A callback that does nothing once this component is freed: `whileAlive(&T::onPlay)` calls the
  // operation with the callback's arguments, `whileAlive([](T* self, int n) { ... })` the function with
  // the component first. For callbacks handed to other objects (buttons, loads, animations, delays).
  template <class F>
  auto whileAlive(F f) {
    Watch<T> self(static_cast<T*>(this));
    return [self, f = std::move(f)](auto&&... args) {
      if (T* alive = self.get()) std::invoke(f, alive, std::forward<decltype(args)>(args)...);
    };
  }
};

#define SW_COMPONENT(Type) \
  const char* typeName() const override { return #Type; }

}  // namespace sw
