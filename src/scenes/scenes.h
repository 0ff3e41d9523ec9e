// The five scenes of storywall by build index, as a scene editor would give them, and what the host may ask
// of the application (its shared state for snapshots).
#pragma once
#include <string>

#include "core/scene_ids.h"
#include "platform/engine/engine.h"
#include "platform/engine/field_sink.h"
#include "platform/engine/field_visitor.h"

namespace sw::scenes {

using core::scene::kChoice;
using core::scene::kHome;
using core::scene::kListening;
using core::scene::kReading;
using core::scene::kScan;

// Registers every scene with the engine.
void registerAll(Engine& engine);
// The class-level shared state: its values by name (snapshots read them, `--set` writes them), and what
// else snapshots show of it.
void visitSharedState(FieldVisitor& v);
void describeSharedState(FieldSink& out);
// Where analytics hits are posted, from the settings (empty: nowhere).
std::string analyticsCollectorAddress();
// Pictures the pages load decode on worker threads: taken once ready, or (deterministic, headless runs) at
// the next frame whatever the wait, so that a run gives the same frames every time.
void decodePicturesInBackground(bool deterministic);
// Back to the state of a fresh process (tests running several sessions in one process).
void resetApplicationState();

}  // namespace sw::scenes
