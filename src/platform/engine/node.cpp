/*
 * Implements the node tree: lookup by name, reordering and re-parenting, conversion between local
 * and world transforms, and deferred destruction. A parent owns its children, and only the local
 * position, rotation and scale are stored as truth; the world matrix is a cache rebuilt on demand.
 * The scene's root has no parent and its own transform is ignored, which is why so many methods
 * test parent_->parent_. Destroyed nodes and components are flagged at once and handed to the
 * scene for later removal.
 */
#include "platform/engine/node.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/layout_version.h"
#include "platform/engine/scene.h"

namespace sw {

Node::Node(Scene* scene, Node* parent, std::string name)
    : scene_(scene), parent_(parent), name_(std::move(name)) {}

Node::~Node() = default;

std::string Node::path() const {
  // The root contributes nothing, so a node a below it has the path "a" and its child b "a/b".
  if (!parent_) return "";
  std::string up = parent_->path();
  return up.empty() ? name_ : up + "/" + name_;
}

Node* Node::createChild(std::string name) {
  children_.push_back(std::unique_ptr<Node>(new Node(scene_, this, std::move(name))));
  return children_.back().get();
}

Node* Node::findChild(std::string_view name) const {
  // A destroyed node can still be in the list until the scene removes it, so it is skipped and a
  // new node may already use its name.
  for (auto& c : children_)
    if (c->name_ == name && !c->destroyed_) return c.get();
  return nullptr;
}

// Takes one name per round and stops at the first that is not found. An empty path returns this
// node itself.
Node* Node::find(std::string_view path) const {
  const Node* at = this;
  while (!path.empty() && at) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    at = at->findChild(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<Node*>(at);
}

int Node::siblingIndex() const {
  if (!parent_) return 0;
  auto& sib = parent_->children_;
  for (size_t i = 0; i < sib.size(); ++i)
    if (sib[i].get() == this) return int(i);
  return -1;
}

void Node::setSiblingIndex(int index) {
  if (!parent_) return;
  auto& sib = parent_->children_;
  int from = siblingIndex();
  auto self = std::move(sib[size_t(from)]);
  sib.erase(sib.begin() + from);
  // The index counts after the node has been taken out: in a, b, c, moving a to 1 gives b, a, c.
  // Negative values become 0.
  size_t to = std::min(size_t(std::max(index, 0)), sib.size());
  sib.insert(sib.begin() + long(to), std::move(self));
}

bool Node::isDescendantOf(const Node* other) const {
  for (const Node* p = parent_; p; p = p->parent_)
    if (p == other) return true;
  return false;
}

void Node::setParent(Node* parent, bool keepWorld) {
  if (!parent) parent = &scene_->root();
  // Moving a node below itself or its own descendant would cut a loop off from the tree, so such
  // calls do nothing; the scene's root can't be moved either.
  if (parent == parent_ || parent == this || parent->isDescendantOf(this) || !parent_) return;
  // Must be read before the links change, since it depends on the old parent.
  Mat4 world = worldMatrix();
  auto& sib = parent_->children_;
  auto it = std::find_if(sib.begin(), sib.end(), [this](auto& c) { return c.get() == this; });
  auto self = std::move(*it);
  sib.erase(it);
  parent_ = parent;
  parent->children_.push_back(std::move(self));
  markWorldDirty();
  layoutChanged();
  if (keepWorld) setWorldMatrix(world);
}

bool Node::activeInHierarchy() const {
  for (const Node* n = this; n; n = n->parent_)
    if (!n->active_) return false;
  return true;
}

void Node::setLocalMatrix(const Mat4& m) {
  m.decompose(position_, rotation_, scale_);
  transformChanged();
}

void Node::markWorldDirty() {
  worldDirty_ = true;
  // A child already out of date has its whole subtree out of date, so it is skipped. This holds
  // because world() brings the parents up to date before a node.
  for (auto& c : children_)
    if (!c->worldDirty_) c->markWorldDirty();
}

// The scene's root does not move its children: a node right below it has its local matrix as its world one.
const Mat4& Node::world() const {
  if (worldDirty_) {
    world_ = parent_ && parent_->parent_ ? parent_->world() * localMatrix() : localMatrix();
    worldDirty_ = false;
  }
  return world_;
}

Vec3 Node::worldPosition() const {
  if (!parent_ || !parent_->parent_) return position_;
  // A node's own rotation and scale don't move its origin, so the parent's matrix is enough.
  return parent_->worldMatrix().transformPoint(position_);
}

void Node::setWorldPosition(Vec3 p) {
  if (!parent_ || !parent_->parent_)
    position_ = p;
  else
    position_ = parent_->worldMatrix().inverse().transformPoint(p);
  transformChanged();
}

Quat Node::worldRotation() const {
  Quat q = rotation_;
  for (const Node* p = parent_; p && p->parent_; p = p->parent_) q = p->rotation_ * q;
  return q;
}

void Node::setWorldRotation(Quat q) {
  Quat parentWorld = (parent_ && parent_->parent_) ? parent_->worldRotation() : Quat{};
  // World is parent * local, so the parent's inverse goes on the left.
  rotation_ = (parentWorld.conjugate() * q).normalized();
  transformChanged();
}

// Multiplies the scales axis by axis and ignores the rotations between them, so with uneven scales
// under rotated parents it is not the exact extent of the world matrix.
Vec3 Node::worldScale() const {
  Vec3 s = scale_;
  for (const Node* p = parent_; p && p->parent_; p = p->parent_) s = Vec3::scale(p->scale_, s);
  return s;
}

void Node::setWorldMatrix(const Mat4& m) {
  if (!parent_ || !parent_->parent_) {
    setLocalMatrix(m);
    return;
  }
  setLocalMatrix(parent_->worldMatrix().inverse() * m);
}

std::optional<Vec3> Node::convertPointTo(Vec3 localPoint, const Node& other) const {
  Vec3 s = other.worldScale();
  // A zero scale can't be inverted, and inverse() would answer with the identity, giving a
  // plausible but wrong point.
  if (s.x == 0 || s.y == 0 || s.z == 0) return std::nullopt;
  Vec3 p = other.worldMatrix().inverse().transformPoint(worldMatrix().transformPoint(localPoint));
  // Catches tiny scales whose inverse overflows.
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return std::nullopt;
  return p;
}

Component* Node::attach(std::unique_ptr<Component> component) {
  Component* raw = component.get();
  raw->node_ = this;
  components_.push_back(std::move(component));
  layoutChanged();
  // Registered last, so that onCreate, which runs inside this call, finds the component already
  // linked to its node and listed there.
  scene_->registerComponent(raw);
  return raw;
}

void Node::markDestroyed() {
  destroyed_ = true;
  layoutChanged();
  for (auto& c : children_) c->markDestroyed();
}

void Node::destroy() {
  if (destroyed_ || !parent_) return;
  markDestroyed();
  // The whole subtree is flagged, but only its top is scheduled, because the children are owned by
  // it. The flag also makes a second destroy() do nothing.
  scene_->scheduleDestroy(this);
}

void Node::destroyComponent(Component* component) {
  if (!component || component->node_ != this || component->destroyed_) return;
  component->destroyed_ = true;
  layoutChanged();
  scene_->scheduleDestroy(component);
}

}  // namespace sw
