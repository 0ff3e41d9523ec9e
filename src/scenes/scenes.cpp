#include "scenes/scenes.h"

#include "core/settings.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "home/sound_settings.h"
#include "scenes/choice_scene.h"
#include "scenes/home_scene.h"
#include "scenes/listening_scene.h"
#include "scenes/scan_scene.h"

namespace sw::scenes {
namespace {

// Every scene holds its own shared-state and services objects.
void addCoreObjects(Scene& scene) {
  scene.createNode("SharedObject")->addComponent<app::SharedObject>();
  scene.createNode("Tools")->addComponent<app::Tools>();
}

}  // namespace

void registerAll(Engine& engine) {
  app::applySoundSettings();
  engine.registerScene(kHome, "home", buildHome);
  engine.registerScene(kScan, "scan", buildScan);
  engine.registerScene(kChoice, "choice", buildChoice);
  engine.registerScene(kReading, "reading", [](Scene& s) { addCoreObjects(s); });
  engine.registerScene(kListening, "listening", buildListening);
}

void visitSharedState(FieldVisitor& v) { app::SharedObject::visitShared(v); }
void describeSharedState(FieldSink& out) { app::SharedObject::describeShared(out); }

std::string analyticsCollectorAddress() { return app::Settings::current().analyticsCollector; }

void resetApplicationState() { app::SharedObject::resetClassState(); }

}  // namespace sw::scenes
