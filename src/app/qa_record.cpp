/*
 * Finds the engine's one QaRecord, or adds it when absent.
 */
#include "app/qa_record.h"

namespace sw::app {

QaRecord& QaRecord::of(Engine& engine) {
  if (auto* r = engine.system<QaRecord>()) return *r;
  return *engine.addSystem(std::make_unique<QaRecord>(engine));
}

}  // namespace sw::app
