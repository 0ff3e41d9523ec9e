// The field visitor: a component lists each of its public fields once (visitFields), and that one list
// serves snapshots, template copies (references pointed at the copies) and QA addressing by field name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/engine/copy_map.h"
#include "platform/engine/math.h"
#include "platform/engine/watch.h"

namespace sw {

class Node;
class Component;
class FieldVisitor;

// A reference field (a Watch of a node or a component) as a visitor sees it.
class ReferenceSlot {
 public:
  virtual ~ReferenceSlot() = default;
  // The node referred to (a component's own node), or none when the field is empty or its target freed.
  virtual Node* node() const = 0;
  // The component referred to, or none (for node references, and when empty).
  virtual Component* component() const = 0;
  // Points the field at the copy of its target, when the target was copied along.
  virtual void remap(const CopyMap& map) = 0;
};

// A list field (a std::vector of any visitable kind) as a visitor sees it.
class ListSlot {
 public:
  virtual ~ListSlot() = default;
  virtual size_t size() const = 0;
  // Visits element i as a field named after its index ("0", "1"...).
  virtual void element(size_t i, FieldVisitor& visitor) = 0;
};

class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;

  // What components call, once per public field, in their visitFields.
  void field(std::string_view name, bool& v) { visit(name, v); }
  void field(std::string_view name, int& v) { visit(name, v); }
  void field(std::string_view name, int64_t& v) { visit(name, v); }
  void field(std::string_view name, float& v) { visit(name, v); }
  void field(std::string_view name, double& v) { visit(name, v); }
  void field(std::string_view name, std::string& v) { visit(name, v); }
  void field(std::string_view name, Vec2& v) { visit(name, v); }
  void field(std::string_view name, Vec3& v) { visit(name, v); }
  void field(std::string_view name, Color& v) { visit(name, v); }
  // Enumerations travel as their integer value.
  template <class E>
  requires std::is_enum_v<E>
  void field(std::string_view name, E& v) {
    int i = int(v);
    visit(name, i);
    if (i != int(v)) v = E(i);
  }
  template <class T>
  void field(std::string_view name, Watch<T>& w);
  template <class T>
  void field(std::string_view name, std::vector<T>& list);

  // What visitors override; the defaults skip the field (a remapping visitor only looks at references).
  virtual void visit(std::string_view, bool&) {}
  virtual void visit(std::string_view, int&) {}
  virtual void visit(std::string_view, int64_t&) {}
  virtual void visit(std::string_view, float&) {}
  virtual void visit(std::string_view, double&) {}
  virtual void visit(std::string_view, std::string&) {}
  virtual void visit(std::string_view, Vec2&) {}
  virtual void visit(std::string_view, Vec3&) {}
  virtual void visit(std::string_view, Color&) {}
  virtual void visit(std::string_view, ReferenceSlot&) {}
  // By default each element is visited in turn.
  virtual void visit(std::string_view, ListSlot& list) {
    for (size_t i = 0; i < list.size(); ++i) list.element(i, *this);
  }
};

namespace detail {

template <class T>
class WatchSlot final : public ReferenceSlot {
 public:
  explicit WatchSlot(Watch<T>& w) : w_(w) {}
  Node* node() const override {
    T* p = w_.get();
    if constexpr (std::is_base_of_v<Component, T>)
      return p ? &p->node() : nullptr;
    else
      return p;
  }
  Component* component() const override {
    if constexpr (std::is_base_of_v<Component, T>)
      return w_.get();
    else
      return nullptr;
  }
  void remap(const CopyMap& map) override { w_ = map.map(w_); }

 private:
  Watch<T>& w_;
};

template <class T>
class VectorSlot final : public ListSlot {
 public:
  explicit VectorSlot(std::vector<T>& v) : v_(v) {}
  size_t size() const override { return v_.size(); }
  void element(size_t i, FieldVisitor& visitor) override {
    std::string name = std::to_string(i);
    if constexpr (std::is_same_v<T, bool>) {
      // vector<bool> hands out proxies: visit a plain copy and write it back.
      bool b = v_[i];
      visitor.field(name, b);
      v_[i] = b;
    } else {
      visitor.field(name, v_[i]);
    }
  }

 private:
  std::vector<T>& v_;
};

}  // namespace detail

template <class T>
void FieldVisitor::field(std::string_view name, Watch<T>& w) {
  detail::WatchSlot<T> slot(w);
  visit(name, static_cast<ReferenceSlot&>(slot));
}

template <class T>
void FieldVisitor::field(std::string_view name, std::vector<T>& list) {
  detail::VectorSlot<T> slot(list);
  visit(name, static_cast<ListSlot&>(slot));
}

}  // namespace sw
