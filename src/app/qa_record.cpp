#include "app/qa_record.h"

namespace sw::host {

QaRecord& QaRecord::of(Engine& engine) {
  if (auto* r = engine.system<QaRecord>()) return *r;
  return *engine.addSystem(std::make_unique<QaRecord>(engine));
}

}  // namespace sw::host
