// Nodes: named objects of a scene with a transform, a parent, children in drawing order, an active flag
// and components.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace sw {

class Scene;

class Node {
 public:
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node();

  Scene& scene() const { return *scene_; }
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  // Names from the top of the scene down, joined by "/".
  std::string path() const;

  // Hierarchy. The scene's own root has no parent; nodes made by the scene hang below it.
  Node* parent() const { return parent_; }
  bool isSceneRoot() const { return parent_ == nullptr; }
  Node* createChild(std::string name);
  size_t childCount() const { return children_.size(); }
  Node* child(size_t i) const { return children_[i].get(); }
  // The first direct child with that name, or none.
  Node* findChild(std::string_view name) const;
  // A descendant by relative path "a/b/c", or none.
  Node* find(std::string_view path) const;
  int siblingIndex() const;
  // Moves the node among its siblings: 0 is drawn first; an index past the end moves it last.
  void setSiblingIndex(int index);
  void setAsLastSibling() { setSiblingIndex(1 << 30); }
  // Re-parents the node (to the scene's root when none); keepWorld keeps its world transform.
  void setParent(Node* parent, bool keepWorld = false);
  bool isDescendantOf(const Node* other) const;

  // Active flags: a node is active in the hierarchy when it and all its parents are active.
  bool activeSelf() const { return active_; }
  void setActive(bool active) { active_ = active; }
  bool activeInHierarchy() const;

  // Local transform.
  Vec3 localPosition() const { return position_; }
  void setLocalPosition(Vec3 p) {
    position_ = p;
    transformChanged();
  }
  Quat localRotation() const { return rotation_; }
  void setLocalRotation(Quat q) {
    rotation_ = q;
    transformChanged();
  }
  Vec3 localScale() const { return scale_; }
  void setLocalScale(Vec3 s) {
    scale_ = s;
    transformChanged();
  }
  // Rotation about z, degrees 0..360.
  float localEulerZ() const { return rotation_.eulerZ(); }
  void setLocalEulerZ(float degrees) {
    rotation_ = Quat::fromEulerZ(degrees);
    transformChanged();
  }
  Mat4 localMatrix() const { return Mat4::trs(position_, rotation_, scale_); }
  // Sets position, rotation and scale from an affine matrix relative to the parent.
  void setLocalMatrix(const Mat4& m);

  // World transform, kept until this node's or a parent's transform changes.
  Mat4 worldMatrix() const { return world(); }
  Vec3 worldPosition() const;
  void setWorldPosition(Vec3 p);
  Quat worldRotation() const;
  void setWorldRotation(Quat q);
  Vec3 worldScale() const;
  // Sets the local transform so that the world matrix becomes m.
  void setWorldMatrix(const Mat4& m);
  // A point given in this node's local space, in other's local space (a label's character corner in the
  // scroll content, for a child placed there); none when other is scaled to nothing.
  std::optional<Vec3> convertPointTo(Vec3 localPoint, const Node& other) const;

  // Components, in the order they were added.
  template <class T, class... Args>
  T* addComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    attach(std::move(c));
    return raw;
  }
  template <class T>
  T* getComponent() const {
    for (auto& c : components_)
      if (!c->destroyed())
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (!c->destroyed())
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // The first component of type T on this node or below it (depth first, in drawing order).
  template <class T>
  T* getComponentInChildren(bool includeInactive = true) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto* t = getComponent<T>()) return t;
    for (auto& ch : children_)
      if (auto* t = ch->getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  // Adds an already made component (onCreate runs inside this call).
  Component* attach(std::unique_ptr<Component> component);

  // Marks the node and everything below it for deferred destruction at the end of the frame.
  void destroy();
  void destroyComponent(Component* component);
  bool destroyed() const { return destroyed_; }

  std::weak_ptr<void> lifetime() const { return life_; }

 private:
  friend class Scene;
  Node(Scene* scene, Node* parent, std::string name);
  void markDestroyed();
  // Marks the world matrices of this node and everything below it as out of date. A node whose matrix is
  // out of date has every node below it out of date too, so the walk stops at the first one.
  void transformChanged() {
    if (worldDirty_) return;
    markWorldDirty();
  }
  void markWorldDirty();
  const Mat4& world() const;

  Scene* scene_;
  Node* parent_;
  std::string name_;
  bool active_ = true;
  bool destroyed_ = false;
  Vec3 position_{};
  Quat rotation_{};
  Vec3 scale_{1, 1, 1};
  mutable Mat4 world_;
  mutable bool worldDirty_ = true;
  std::vector<std::unique_ptr<Node>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  std::shared_ptr<char> life_ = std::make_shared<char>(0);
};

}  // namespace sw
