// Components: behaviour attached to a node, with the lifecycle of the frame contract.
#pragma once
#include <memory>
#include <unordered_map>

#include "platform/engine/field_sink.h"

namespace sw {

class Node;
class Scene;
class Engine;
class CopyMap;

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
  // Writes the public fields for snapshots.
  virtual void describe(FieldSink&) const {}
  // A copy for instantiating templates; components that cannot be copied return none.
  virtual std::unique_ptr<Component> clone() const { return nullptr; }
  // Called on a copy once the whole tree is copied, before its onCreate: point references to nodes and
  // components of the copied tree at their copies (see CopyMap).
  virtual void remapCopy(const CopyMap&) {}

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
  std::unique_ptr<Component> clone() const override { return std::make_unique<T>(static_cast<const T&>(*this)); }
};

#define SW_COMPONENT(Type) \
  const char* typeName() const override { return #Type; }

// A pointer that reads as null once its node or component is freed.
template <class T>
class Watch {
 public:
  Watch() = default;
  Watch(T* p) : ptr_(p), life_(p ? p->lifetime() : std::weak_ptr<void>()) {}  // NOLINT: implicit on purpose
  T* get() const { return life_.expired() ? nullptr : ptr_; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() { *this = Watch(); }

 private:
  T* ptr_ = nullptr;
  std::weak_ptr<void> life_;
};

// Originals of a copied tree to their copies; anything outside the tree maps to itself.
class CopyMap {
 public:
  template <class T>
  T* map(T* original) const {
    auto it = map_.find(static_cast<const void*>(original));
    return it == map_.end() ? original : static_cast<T*>(it->second);
  }
  template <class T>
  Watch<T> map(const Watch<T>& original) const {
    return Watch<T>(map(original.get()));
  }
  void add(const void* original, void* copy) { map_[original] = copy; }

 private:
  std::unordered_map<const void*, void*> map_;
};

}  // namespace sw
