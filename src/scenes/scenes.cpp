/*
 * Joins the host to the application. Registration hands the engine one builder function per scene,
 * while the other functions pass straight through to class-level state in core, so they take no
 * engine and act on the whole process.
 */
#include "scenes/scenes.h"

#include "core/scene_assets.h"
#include "core/settings.h"
#include "core/shared_object.h"
#include "core/tools.h"
#include "home/sound_settings.h"
#include "scenes/choice_scene.h"
#include "scenes/home_scene.h"
#include "scenes/listening_scene.h"
#include "scenes/page_shape.h"
#include "scenes/reading_scene.h"
#include "scenes/scan_scene.h"

namespace sw::scenes {

// The order of the registrations carries no index: each scene's number comes from its constant.
// The sound settings are applied ahead of them, before the engine holds any builder from here.
void registerAll(Engine& engine) {
  home::applySoundSettings();
  engine.registerScene(kHome, "home", buildHome);
  engine.registerScene(kScan, "scan", buildScan);
  engine.registerScene(kChoice, "choice", buildChoice);
  engine.registerScene(kReading, "reading", buildReading);
  engine.registerScene(kListening, "listening", buildListening);
  PageShapeWatch::of(engine);
}

void visitSharedState(FieldVisitor& v) { core::SharedObject::visitShared(v); }
void describeSharedState(FieldSink& out) { core::SharedObject::describeShared(out); }

std::string analyticsCollectorAddress() { return core::Settings::current().analyticsCollector; }

void decodePicturesInBackground(bool deterministic) {
  core::SceneAssets::setDecoding(deterministic ? core::SceneAssets::Decoding::BackgroundDeterministic
                                               : core::SceneAssets::Decoding::Background);
}

void resetApplicationState() { core::SharedObject::resetClassState(); }

}  // namespace sw::scenes
