/*
 * Gathers the state of a running engine into one JSON object and writes it to a file as indented
 * text. Two adapters turn fields into JSON: one visits stored fields, the other receives what a
 * component or the shared state describes about itself. Both fill the same object, the describing
 * one last, so a described value replaces a visited one of the same name. Nodes form a flat list,
 * and references, audio sources and animations point into the tree by node address.
 */
#include "app/snapshot.h"

#include <fstream>

#include "app/node_address.h"
#include "app/qa_record.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/storage/storage.h"
#include "platform/tween/tween.h"
#include "scenes/scenes.h"

namespace sw::app {
namespace {

Json vec(Vec3 v) { return Json::array({v.x, v.y, v.z}); }
Json rgba(Color c) { return Json::array({c.r, c.g, c.b, c.a}); }

// Holds a reference to the caller's object, which must outlive the sink. Writing a name again
// replaces its earlier value.
class JsonSink : public FieldSink {
 public:
  explicit JsonSink(Json& out) : out_(out) {}
  void field(std::string_view name, bool value) override { out_[std::string(name)] = value; }
  void field(std::string_view name, int64_t value) override { out_[std::string(name)] = value; }
  void field(std::string_view name, double value) override { out_[std::string(name)] = value; }
  void field(std::string_view name, std::string_view value) override { out_[std::string(name)] = value; }
  void field(std::string_view name, Vec3 value) override { out_[std::string(name)] = vec(value); }
  void field(std::string_view name, Color value) override { out_[std::string(name)] = rgba(value); }
  void field(std::string_view name, const std::vector<int64_t>& values) override {
    out_[std::string(name)] = values;
  }

 private:
  Json& out_;
};

// Writes visited fields into a JSON object (or, for the elements of a list field, an array): values as they
// are, references as the address of the node they refer to (null when empty).
class JsonFieldWriter : public FieldVisitor {
 public:
  explicit JsonFieldWriter(Json& out) : out_(out) {}
  using FieldVisitor::visit;
  void visit(std::string_view n, bool& v) override { slot(n) = v; }
  void visit(std::string_view n, int& v) override { slot(n) = v; }
  void visit(std::string_view n, int64_t& v) override { slot(n) = v; }
  void visit(std::string_view n, float& v) override { slot(n) = v; }
  void visit(std::string_view n, double& v) override { slot(n) = v; }
  void visit(std::string_view n, std::string& v) override { slot(n) = v; }
  void visit(std::string_view n, Vec2& v) override { slot(n) = Json::array({v.x, v.y}); }
  void visit(std::string_view n, Vec3& v) override { slot(n) = vec(v); }
  void visit(std::string_view n, Color& v) override { slot(n) = rgba(v); }
  // A reference to a destroyed node reads as null, just like an empty one, so an address is only
  // taken from a node that is still alive.
  void visit(std::string_view n, ReferenceSlot& ref) override {
    Node* target = ref.node();
    if (target && !target->destroyed())
      slot(n) = addressOf(*target);
    else
      slot(n) = nullptr;
  }
  // The elements go through a second writer in array mode, so they can be of any kind a field can
  // be, including lists. Two references, the second to a destroyed node, give [address, null]; an
  // empty list gives [].
  void visit(std::string_view n, ListSlot& list) override {
    Json items = Json::array();
    JsonFieldWriter elements(items);
    elements.array_ = true;
    for (size_t i = 0; i < list.size(); ++i) list.element(i, elements);
    slot(n) = std::move(items);
  }

 private:
  // Gives the place the next value is assigned to. In an object that is the entry under the name;
  // in an array the name is ignored and a null is appended to be overwritten. The result must be
  // used at once, since a later append may move the elements.
  Json& slot(std::string_view name) {
    if (!array_) return out_[std::string(name)];
    out_.push_back(nullptr);
    return out_.back();
  }
  Json& out_;
  bool array_ = false;
};

// Appends the node and then its live descendants, parents before children. The nesting shows only
// in the paths.
void addNode(const Node& node, Json& nodes) {
  Json n;
  n["path"] = addressOf(node);
  n["active"] = node.activeSelf();
  n["activeInHierarchy"] = node.activeInHierarchy();
  n["localPosition"] = vec(node.localPosition());
  n["localRotationZ"] = node.localEulerZ();
  n["localScale"] = vec(node.localScale());
  n["worldPosition"] = vec(node.worldPosition());
  n["worldScale"] = vec(node.worldScale());
  // Made an object up front so that a node without components shows {} and not null.
  Json comps = Json::object();
  for (auto& c : node.components()) {
    // Skipped components take no number, so the #2 and #3 suffixes count live components and can
    // shift when an earlier one is destroyed.
    if (c->destroyed()) continue;
    Json fields = Json::object();
    fields["enabled"] = c->enabled();
    // Reading the fields changes nothing; visitFields is not const because writers share it.
    JsonFieldWriter writer(fields);
    const_cast<Component&>(*c).visitFields(writer);
    JsonSink sink(fields);
    // Must follow visitFields for described values to win over visited ones.
    c->describe(sink);
    std::string key = c->typeName();
    // Several components of one type on a node: the later ones get #2, #3...
    for (int k = 2; comps.contains(key); ++k) key = std::string(c->typeName()) + "#" + std::to_string(k);
    comps[key] = std::move(fields);
  }
  n["components"] = std::move(comps);
  nodes.push_back(std::move(n));
  for (size_t i = 0; i < node.childCount(); ++i)
    if (!node.child(i)->destroyed()) addNode(*node.child(i), nodes);
}

// A clip's asset path: relative to the streaming assets when it was read from there.
std::string assetPath(const std::string& name) {
  const std::string& root = storage::streamingAssetsPath();
  // The character after the root must be a slash, with something behind it. With root
  // "/data/assets", "/data/assets/a.ogg" becomes "a.ogg", while "/data/assets2/a.ogg" stays whole.
  if (!root.empty() && name.size() > root.size() + 1 && name.compare(0, root.size(), root) == 0 &&
      name[root.size()] == '/')
    return name.substr(root.size() + 1);
  return name;
}

Json audioSources() {
  Json out = Json::array();
  for (const audio::AudioSource* a : audio::AudioSource::all()) {
    if (a->destroyed()) continue;
    Json j;
    j["node"] = addressOf(a->node());
    // A source without a clip is still listed, with an empty clip name.
    j["clip"] = a->clip() ? assetPath(a->clip()->name()) : "";
    j["playing"] = a->isPlaying();
    j["position"] = a->position();
    j["volume"] = a->volume();
    j["loop"] = a->loop();
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace

// Works without an active scene: the index is then -1, the name is empty, and animations and nodes
// are empty arrays. The top-level keys are the same in every case, so readers need not test for
// them.
Json takeSnapshot(const Engine& engine) {
  Json s;
  const Scene* scene = engine.activeScene();
  s["scene"] = scene ? scene->buildIndex() : -1;
  s["sceneName"] = scene ? scene->name() : "";
  s["time"] = engine.time();
  s["frame"] = engine.frameCount();
  Json shared = Json::object();
  JsonFieldWriter values(shared);
  scenes::visitSharedState(values);
  JsonSink sink(shared);
  scenes::describeSharedState(sink);
  s["shared"] = std::move(shared);
  // The record is an optional system; without it both "opened" and "scenes" are empty arrays.
  const QaRecord* record = engine.system<QaRecord>();
  s["opened"] = record ? Json(record->opened()) : Json::array();
  Json loads = Json::array();
  if (record)
    for (auto& l : record->sceneLoads()) loads.push_back({{"index", l.index}, {"time", l.time}});
  s["scenes"] = std::move(loads);
  s["audio"] = audioSources();
  Json animations = Json::array();
  // The tweens are looked up in the active scene, so a scene without that service lists no
  // animations.
  if (const Tweens* tweens = scene ? scene->findService<Tweens>() : nullptr)
    for (auto& a : tweens->running()) {
      Json j;
      j["id"] = a.id;
      j["target"] = a.target ? Json(addressOf(*a.target)) : Json(nullptr);
      j["duration"] = a.duration;
      j["delay"] = a.delay;
      j["elapsed"] = a.elapsed;
      j["paused"] = a.paused;
      animations.push_back(std::move(j));
    }
  s["animations"] = std::move(animations);
  Json nodes = Json::array();
  // The scene's root is not listed itself; the list starts with its children.
  if (scene)
    for (size_t i = 0; i < scene->root().childCount(); ++i) addNode(*scene->root().child(i), nodes);
  s["nodes"] = std::move(nodes);
  return s;
}

// A failed write is logged and returned as false, so the caller decides whether the run goes on.
bool writeSnapshot(const Engine& engine, const std::string& path) {
  std::string text = takeSnapshot(engine).dump(2) + "\n";
  if (!storage::writeFileAtomic(path, text)) {
    log::error("snapshot: cannot write ", path);
    return false;
  }
  log::info("snapshot written to ", path, " at ", engine.time(), " s");
  return true;
}

}  // namespace sw::app
