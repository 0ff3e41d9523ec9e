// A scene: the nodes of one build index, with its routines, delayed calls and scene services
// (value animations, pending loads...). Everything in it ends with it.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/node.h"
#include "platform/engine/routine.h"

namespace sw {

class Engine;

// The points of a frame at which systems and scene services are called (design of the frame loop).
enum class FramePhase {
  Events,        // 1: platform events, pointer routing
  AfterFixed,    // after 2: the fixed steps
  AfterStarts,   // after 3
  AfterFrame,    // after 4: the per-frame steps
  Routines,      // 5: after routines and delayed calls resumed; asset loads deliver here
  Animations,    // 6: value animations advance
  BeforeRender,  // everything the frame shows is settled: pictures shown for the first time are taken
  Render,        // 7
  EndOfFrame,    // before 8: deferred destruction and the scene switch
};

// Per-scene state kept by a platform module (the animation manager, pending asset loads...).
// Destroyed with its scene, before the nodes, without running anything it still holds.
class SceneService {
 public:
  virtual ~SceneService() = default;
  virtual void onPhase(FramePhase /*phase*/, float /*dt*/) {}
  // A tree of nodes was copied (Scene::instantiate): the originals and their copies, before any onCreate.
  virtual void onCopied(const CopyMap& /*copies*/) {}
};

// Who a routine or delayed call belongs to: it ends, without running further, once its owner node or
// component is destroyed (none: it lives as long as the scene).
struct RoutineOwner {
  RoutineOwner() = default;
  RoutineOwner(std::nullptr_t) {}                                         // NOLINT: implicit on purpose
  RoutineOwner(Node* owner) : node(owner), hasOwner(owner != nullptr) {}  // NOLINT
  RoutineOwner(Component* owner) : component(owner), hasOwner(owner != nullptr) {}  // NOLINT
  Watch<Node> node;
  Watch<Component> component;
  bool hasOwner = false;
  // Freed, or destroyed and waiting to be freed at the end of the frame.
  bool gone() const;
};

struct RoutineState {
  std::coroutine_handle<detail::RoutinePromise> handle;
  RoutineOwner owner;
  // The routine that awaits this one (it ends when that one ends) and the one this one awaits.
  std::weak_ptr<RoutineState> parent;
  bool hasParent = false;
  std::weak_ptr<RoutineState> child;
  bool cancelled = false;
  bool done = false;
  double wakeTime = 0;
  uint64_t suspendFrame = 0;
  ~RoutineState();
};

class Scene {
 public:
  Scene(Engine& engine, int buildIndex, std::string name);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  Engine& engine() const { return engine_; }
  int buildIndex() const { return buildIndex_; }
  const std::string& name() const { return name_; }

  // Creates a node below parent, or at the top of the scene when parent is none.
  Node* createNode(std::string name, Node* parent = nullptr);
  // The invisible root above every top-level node.
  Node& root() { return *root_; }
  const Node& root() const { return *root_; }
  // A node by its path from the top ("Canvas/Panel/Button"), or none.
  Node* find(std::string_view path) const;
  // Copies a node with its children and copyable components below parent; onCreate runs on each copy.
  // The copy keeps the original's active flag (templates are usually inactive)...
  Node* instantiate(const Node& original, Node* parent);
  // ...or takes the one given, set before any onCreate of the copy runs.
  Node* instantiate(const Node& original, Node* parent, bool active);

  // Starts a routine; it runs up to its first wait inside this call. With an owner (a node or a
  // component), it ends when the owner is destroyed.
  RoutineHandle startRoutine(Routine routine, const RoutineOwner& owner = {});
  // Runs callback once after seconds of game time; never inside this call, at the earliest the next frame.
  RoutineHandle delay(double seconds, std::function<void()> callback, const RoutineOwner& owner = {});
  size_t runningRoutines() const;

  // The scene's service of type T, made on first use.
  template <class T>
  T& service() {
    auto key = std::type_index(typeid(T));
    auto it = services_.find(key);
    if (it == services_.end()) {
      auto made = std::make_unique<T>(*this);
      T* raw = made.get();
      services_.emplace(key, std::move(made));
      serviceOrder_.push_back(raw);
      return *raw;
    }
    return static_cast<T&>(*it->second);
  }
  template <class T>
  T* findService() const {
    auto it = services_.find(std::type_index(typeid(T)));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // Number of live components (for benchmarks and QA).
  size_t componentCount() const;

  // Frame steps, called by the engine in the order of the frame contract.
  void runFixedStep(float step);
  void runStarts();
  void runFrame(float dt);
  void runRoutines();
  void runServices(FramePhase phase, float dt);
  void runDestruction();
  // Ends everything: routines and services without their callbacks, then nodes (onDestroy).
  void unload();

 private:
  friend class Node;
  void registerComponent(Component* c);
  void scheduleDestroy(Node* node);
  void scheduleDestroy(Component* c);
  template <class F>
  void guarded(Component* c, const char* step, F&& f);
  void resume(const std::shared_ptr<RoutineState>& r);
  std::shared_ptr<RoutineState> launch(Routine::Handle handle, const RoutineOwner& owner,
                                       const std::shared_ptr<RoutineState>& parent);
  bool ready(RoutineState& r);
  Node* cloneInto(const Node& original, Node* parent, CopyMap& map,
                  std::vector<std::pair<Node*, std::unique_ptr<Component>>>& made);

  Engine& engine_;
  int buildIndex_;
  std::string name_;
  std::unique_ptr<Node> root_;
  std::vector<Component*> components_;  // creation order; null where freed until compacted
  std::vector<Component*> pendingStart_;
  std::vector<Watch<Node>> pendingDestroyNodes_;
  std::vector<Component*> pendingDestroyComponents_;
  std::vector<std::shared_ptr<RoutineState>> routines_;
  std::unordered_map<std::type_index, std::unique_ptr<SceneService>> services_;
  std::vector<SceneService*> serviceOrder_;
  bool unloading_ = false;
};

}  // namespace sw
