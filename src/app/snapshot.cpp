#include "app/snapshot.h"

#include <fstream>

#include "platform/engine/log.h"
#include "platform/storage/storage.h"
#include "scenes/scenes.h"

namespace sw::host {
namespace {

Json vec(Vec3 v) { return Json::array({v.x, v.y, v.z}); }
Json rgba(Color c) { return Json::array({c.r, c.g, c.b, c.a}); }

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

void addNode(const Node& node, Json& nodes) {
  Json n;
  n["path"] = node.path();
  n["active"] = node.activeSelf();
  n["activeInHierarchy"] = node.activeInHierarchy();
  n["localPosition"] = vec(node.localPosition());
  n["localRotationZ"] = node.localEulerZ();
  n["localScale"] = vec(node.localScale());
  n["worldPosition"] = vec(node.worldPosition());
  n["worldScale"] = vec(node.worldScale());
  Json comps = Json::object();
  for (auto& c : node.components()) {
    if (c->destroyed()) continue;
    Json fields = Json::object();
    fields["enabled"] = c->enabled();
    JsonSink sink(fields);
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

}  // namespace

Json takeSnapshot(const Engine& engine) {
  Json s;
  const Scene* scene = engine.activeScene();
  s["scene"] = scene ? scene->buildIndex() : -1;
  s["sceneName"] = scene ? scene->name() : "";
  s["time"] = engine.time();
  s["frame"] = engine.frameCount();
  Json shared = Json::object();
  JsonSink sink(shared);
  scenes::describeSharedState(sink);
  s["shared"] = std::move(shared);
  Json nodes = Json::array();
  if (scene)
    for (size_t i = 0; i < scene->root().childCount(); ++i) addNode(*scene->root().child(i), nodes);
  s["nodes"] = std::move(nodes);
  return s;
}

bool writeSnapshot(const Engine& engine, const std::string& path) {
  std::string text = takeSnapshot(engine).dump(2) + "\n";
  if (!storage::writeFileAtomic(path, text)) {
    log::error("snapshot: cannot write ", path);
    return false;
  }
  log::info("snapshot written to ", path, " at ", engine.time(), " s");
  return true;
}

}  // namespace sw::host
