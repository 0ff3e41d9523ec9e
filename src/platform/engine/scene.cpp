/*
 * Drives a scene's component callbacks, routines and services in separate steps, with destruction
 * deferred to runDestruction or unload. A new component gets onCreate at once, waits in
 * pendingStart_ until runStarts finds it active, and receives fixed and frame steps after that. A
 * routine goes from launch to resume, which runs it to its next wait, and runRoutines resumes it
 * again once ready agrees. Nodes own their components, so the raw pointers in components_ and
 * pendingStart_ must be dropped when a component is freed.
 */
#include "platform/engine/scene.h"

#include <algorithm>
#include <exception>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace sw {

namespace {
// Absorbs rounding in the summed game time: with a wakeTime of 2.0, a clock at 1.9999995 already
// counts as there instead of costing one more frame.
constexpr double kTimeEpsilon = 1e-6;

// Points every reference field of a copied component into the copied tree.
class RemapVisitor : public FieldVisitor {
 public:
  explicit RemapVisitor(const CopyMap& map) : map_(map) {}
  using FieldVisitor::visit;
  void visit(std::string_view, ReferenceSlot& ref) override { ref.remap(map_); }

 private:
  const CopyMap& map_;
};
}  // namespace

Scene::Scene(Engine& engine, int buildIndex, std::string name)
    : engine_(engine), buildIndex_(buildIndex), name_(std::move(name)) {
  root_.reset(new Node(this, nullptr, ""));
}

Scene::~Scene() { unload(); }

Node* Scene::createNode(std::string name, Node* parent) {
  return (parent ? parent : root_.get())->createChild(std::move(name));
}

Node* Scene::find(std::string_view path) const { return root_->find(path); }

// Copies depth first and records each pair in map. The copied components are collected in made
// rather than attached, because a reference may point at a part of the tree that is not copied
// yet.
Node* Scene::cloneInto(const Node& original, Node* parent, CopyMap& map,
                       std::vector<std::pair<Node*, std::unique_ptr<Component>>>& made) {
  Node* copy = parent->createChild(original.name());
  map.addNode(&original, copy);
  copy->active_ = original.active_;
  copy->position_ = original.position_;
  copy->rotation_ = original.rotation_;
  copy->scale_ = original.scale_;
  for (auto& c : original.components_) {
    if (c->destroyed()) continue;
    if (auto dup = c->clone()) {
      map.addComponent(c.get(), dup.get());
      made.emplace_back(copy, std::move(dup));
    } else {
      log::warn("instantiate: component ", c->typeName(), " of ", original.path(), " cannot be copied");
    }
  }
  for (auto& ch : original.children_)
    if (!ch->destroyed_) cloneInto(*ch, copy, map, made);
  return copy;
}

Node* Scene::instantiate(const Node& original, Node* parent) {
  return instantiate(original, parent, original.active_);
}

Node* Scene::instantiate(const Node& original, Node* parent, bool active) {
  // Copy the whole tree first and point references inside it at the copies; each copy's onCreate comes once
  // every copy is in place.
  CopyMap map;
  std::vector<std::pair<Node*, std::unique_ptr<Component>>> made;
  Node* copy = cloneInto(original, parent ? parent : root_.get(), map, made);
  copy->active_ = active;
  // Keeps raw pointers for the onCreate pass, since the loop below moves ownership out of made and
  // into the nodes.
  std::vector<Component*> created;
  RemapVisitor remap(map);
  for (auto& [node, component] : made) {
    component->visitFields(remap);
    component->node_ = node;
    created.push_back(component.get());
    components_.push_back(component.get());
    pendingStart_.push_back(component.get());
    node->components_.push_back(std::move(component));
  }
  for (SceneService* service : serviceOrder_) service->onCopied(map);
  for (Component* c : created) guarded(c, "onCreate", [c] { c->onCreate(); });
  return copy;
}

// Keeps an exception from one component's callback out of the calling loop, so the components
// after it still get their turn.
template <class F>
void Scene::guarded(Component* c, const char* step, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    log::error(c->typeName(), " of ", c->node().path(), ": ", step, " failed: ", e.what());
  } catch (...) {
    log::error(c->typeName(), " of ", c->node().path(), ": ", step, " failed");
  }
}

void Scene::registerComponent(Component* c) {
  components_.push_back(c);
  pendingStart_.push_back(c);
  guarded(c, "onCreate", [c] { c->onCreate(); });
}

size_t Scene::componentCount() const {
  return size_t(std::count_if(components_.begin(), components_.end(), [](Component* c) { return c; }));
}

void Scene::scheduleDestroy(Node* node) { pendingDestroyNodes_.emplace_back(node); }
void Scene::scheduleDestroy(Component* c) { pendingDestroyComponents_.push_back(c); }

void Scene::runFixedStep(float step) {
  // The count is taken once and the loop goes by index, because a callback may create components,
  // which appends to components_ and can move its storage.
  size_t n = components_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = components_[i];
    if (c && c->started_ && c->isActiveAndEnabled()) guarded(c, "onFixedStep", [&] { c->onFixedStep(step); });
  }
}

void Scene::runStarts() {
  // Components made inside an onStart start in the same phase.
  bool progressed = true;
  while (progressed) {
    progressed = false;
    std::vector<Component*> pending;
    // Swapping lets onStart append to pendingStart_ during the pass. If A's onStart creates an
    // active B, pass one starts A, pass two starts B, and pass three starts nothing and ends the
    // loop. Inactive components go back into the list and do not count as progress.
    pending.swap(pendingStart_);
    for (Component* c : pending) {
      if (c->destroyed_ || c->node().destroyed()) continue;
      if (!c->isActiveAndEnabled()) {
        pendingStart_.push_back(c);
        continue;
      }
      // Set before the call, so a component whose onStart throws still counts as started and is
      // not started again.
      c->started_ = true;
      progressed = true;
      guarded(c, "onStart", [c] { c->onStart(); });
    }
  }
}

void Scene::runFrame(float dt) {
  size_t n = components_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = components_[i];
    if (c && c->started_ && c->isActiveAndEnabled()) guarded(c, "onFrame", [&] { c->onFrame(dt); });
  }
}

bool RoutineOwner::gone() const {
  if (!hasOwner) return false;
  if (node) return node->destroyed();
  if (Component* c = component.get()) return c->destroyed() || c->node().destroyed();
  // There was an owner but both watches read null, so it has been freed.
  return true;
}

RoutineHandle Scene::startRoutine(Routine routine, const RoutineOwner& owner) {
  auto state = launch(routine.release(), owner, nullptr);
  return state ? RoutineHandle(state) : RoutineHandle();
}

std::shared_ptr<RoutineState> Scene::launch(Routine::Handle handle, const RoutineOwner& owner,
                                            const std::shared_ptr<RoutineState>& parent) {
  // The state takes over the coroutine before the checks below, so a refused launch destroys it on
  // return.
  auto state = std::make_shared<RoutineState>();
  state->handle = handle;
  state->owner = owner;
  if (parent) {
    state->parent = parent;
    state->hasParent = true;
  }
  if (!state->handle || unloading_ || owner.gone()) return nullptr;
  routines_.push_back(state);
  resume(state);
  return state;
}

void Scene::resume(const std::shared_ptr<RoutineState>& r) {
  for (;;) {
    auto& p = r->handle.promise();
    // Cleared so that a suspension which sets no wait kind can be told apart; it is treated below
    // as a wait for the next frame.
    p.wait = detail::WaitKind::None;
    r->handle.resume();
    if (r->handle.done()) {
      r->done = true;
      return;
    }
    r->suspendFrame = engine_.frameCount();
    // Matters for WaitKind::Seconds alone: waitSeconds(1.5) at game time 10.0 gives 11.5.
    r->wakeTime = engine_.time() + p.seconds;
    if (p.wait == detail::WaitKind::None) p.wait = detail::WaitKind::NextFrame;
    if (p.wait != detail::WaitKind::Routine) return;
    // The awaited routine runs up to its first wait at once; one that ends there lets this one go on.
    auto child = p.child;
    // The new state owns the child from here on; left in the promise, it would be destroyed a
    // second time by ~RoutinePromise.
    p.child = {};
    auto started = launch(child, r->owner, r);
    if (started && !started->done) {
      r->child = started;
      return;
    }
  }
}

RoutineHandle Scene::delay(double seconds, std::function<void()> callback, const RoutineOwner& owner) {
  // The values are passed as parameters, which the coroutine frame keeps. Captures would live in
  // the lambda object, which is gone by the time the wait ends.
  auto body = [](double s, std::function<void()> cb) -> Routine {
    co_await waitSeconds(s);
    cb();
  };
  return startRoutine(body(seconds, std::move(callback)), owner);
}

size_t Scene::runningRoutines() const {
  return size_t(
      std::count_if(routines_.begin(), routines_.end(), [](auto& r) { return !r->done && !r->cancelled; }));
}

bool Scene::ready(RoutineState& r) {
  auto& p = r.handle.promise();
  switch (p.wait) {
    case detail::WaitKind::None:
    case detail::WaitKind::NextFrame:
      return true;
    case detail::WaitKind::Seconds:
      return engine_.time() + kTimeEpsilon >= r.wakeTime;
    case detail::WaitKind::Routine: {
      auto child = r.child.lock();
      // An expired child has already left routines_, so it counts as ended.
      return !child || child->done || child->cancelled;
    }
    case detail::WaitKind::Until:
      try {
        return !p.until || p.until();
      } catch (const std::exception& e) {
        log::error("routine condition failed: ", e.what());
        // Gives up the routine instead of testing a failing condition each frame; runRoutines then
        // skips it and removes it.
        r.cancelled = true;
      }
      return false;
  }
  return false;
}

void Scene::runRoutines() {
  // Routines started during this pass have already run to their first wait inside launch, so they
  // are left for a later frame.
  size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    auto r = routines_[i];
    if (r->done || r->cancelled) continue;
    if (r->owner.gone()) {
      r->cancelled = true;
      continue;
    }
    // A parent is added to routines_ before its child, so cancelling the outermost routine reaches
    // the whole chain below it in one pass.
    if (r->hasParent) {
      auto parent = r->parent.lock();
      if (!parent || parent->cancelled) {
        r->cancelled = true;
        continue;
      }
    }
    // A routine that suspended in frame 7 is not considered before frame 8, even if it was started
    // earlier in frame 7 than this phase.
    if (engine_.frameCount() <= r->suspendFrame) continue;
    if (!ready(*r) || r->cancelled) continue;
    resume(r);
    // A routine that awaited this one goes on in the same phase, so awaited steps follow each other
    // without a frame between them.
    for (auto at = r; at->done && at->hasParent;) {
      auto parent = at->parent.lock();
      if (!parent || parent->cancelled || parent->done || parent->child.lock() != at) break;
      if (parent->owner.gone()) break;
      parent->child.reset();
      resume(parent);
      at = parent;
    }
  }
  routines_.erase(
      std::remove_if(routines_.begin(), routines_.end(), [](auto& r) { return r->done || r->cancelled; }),
      routines_.end());
}

void Scene::runServices(FramePhase phase, float dt) {
  // The size is read anew each time, so a service first made inside onPhase is still called in
  // this phase.
  for (size_t i = 0; i < serviceOrder_.size(); ++i) serviceOrder_[i]->onPhase(phase, dt);
}

void Scene::runDestruction() {
  // Components removed on their own.
  std::vector<Component*> comps;
  // The list is swapped out first, so whatever an onDestroy schedules waits for the next call.
  comps.swap(pendingDestroyComponents_);
  for (Component* c : comps) {
    if (c->node().destroyed()) continue;  // freed with its node below
    guarded(c, "onDestroy", [c] { c->onDestroy(); });
    auto& list = c->node().components_;
    // The pointer leaves both lists before the component is freed by the erase below; the null is
    // compacted away at the end.
    std::replace(components_.begin(), components_.end(), c, static_cast<Component*>(nullptr));
    std::erase(pendingStart_, c);
    list.erase(std::remove_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; }), list.end());
  }
  // Nodes, each with everything below it.
  std::vector<Watch<Node>> nodes;
  nodes.swap(pendingDestroyNodes_);
  bool freed = false;
  for (auto& w : nodes) {
    Node* n = w.get();
    // The watch is null when an ancestor earlier in the list was freed along with this node. The
    // root has no parent and is passed over.
    if (!n || !n->parent_) continue;
    // Every onDestroy in the subtree runs while all its nodes still exist, a node before those
    // below it; the memory is freed afterwards.
    std::vector<Node*> stack{n};
    while (!stack.empty()) {
      Node* at = stack.back();
      stack.pop_back();
      for (auto& c : at->components_) {
        c->destroyed_ = true;
        guarded(c.get(), "onDestroy", [&] { c->onDestroy(); });
      }
      for (auto& ch : at->children_) stack.push_back(ch.get());
    }
    auto& sib = n->parent_->children_;
    auto it = std::find_if(sib.begin(), sib.end(), [n](auto& c) { return c.get() == n; });
    if (it != sib.end()) {
      // Moved out first, so the node is destroyed after the sibling list has been closed up.
      std::unique_ptr<Node> dead = std::move(*it);
      sib.erase(it);
      freed = true;
    }
  }
  if (freed || !comps.empty()) {
    // Drop pointers to freed components: their node (or an ancestor) no longer exists.
    std::vector<Component*> live;
    live.reserve(components_.size());
    // Survivors are found by walking the tree and are then looked up by address alone, because the
    // old entries may point at freed memory. With c freed, [a, null, b, c] becomes [a, b], still
    // in creation order.
    std::vector<const Component*> alive;
    std::vector<Node*> stack{root_.get()};
    while (!stack.empty()) {
      Node* at = stack.back();
      stack.pop_back();
      for (auto& c : at->components_) alive.push_back(c.get());
      for (auto& ch : at->children_) stack.push_back(ch.get());
    }
    std::sort(alive.begin(), alive.end());
    auto isAlive = [&](Component* c) { return c && std::binary_search(alive.begin(), alive.end(), c); };
    for (Component* c : components_)
      if (isAlive(c)) live.push_back(c);
    components_.swap(live);
    std::erase_if(pendingStart_, [&](Component* c) { return !isAlive(c); });
  }
}

void Scene::unload() {
  if (unloading_) return;
  // Set first, so launch refuses routines that an onDestroy tries to start, and the destructor's
  // call after an explicit unload returns at once.
  unloading_ = true;
  routines_.clear();
  serviceOrder_.clear();
  services_.clear();
  std::vector<Node*> stack{root_.get()};
  while (!stack.empty()) {
    Node* at = stack.back();
    stack.pop_back();
    at->destroyed_ = true;
    for (auto& c : at->components_) {
      c->destroyed_ = true;
      guarded(c.get(), "onDestroy", [&] { c->onDestroy(); });
    }
    for (auto& ch : at->children_) stack.push_back(ch.get());
  }
  components_.clear();
  pendingStart_.clear();
  pendingDestroyComponents_.clear();
  pendingDestroyNodes_.clear();
  // Nodes are freed after the walk above, so each onDestroy could still reach the rest of the
  // tree.
  root_->children_.clear();
  root_->components_.clear();
}

}  // namespace sw
