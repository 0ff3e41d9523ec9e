#include "core/read_list_saver.h"

#include "core/persisted_records.h"
#include "core/read_dates.h"
#include "core/tools.h"

namespace sw::core {

bool ReadListSaver::owed_ = false;
int ReadListSaver::retries_ = 0;
int ReadListSaver::generation_ = 0;

bool ReadListSaver::attempt() {
  if (saveReadList()) {
    owed_ = false;
    retries_ = 0;
    return true;
  }
  owed_ = true;
  return false;
}

void ReadListSaver::scheduleRetry() {
  if (retries_ >= int(kRetryWaits.size())) return;
  Tools* tools = Tools::Instance();
  if (!tools) return;
  float wait = kRetryWaits[size_t(retries_++)];
  // The delay ends with its scene, and the next scene's start tries instead; a newer save's retries replace
  // these.
  delayFor(*tools, wait, [generation = generation_] {
    if (generation == generation_ && owed_ && !attempt()) scheduleRetry();
  });
}

bool ReadListSaver::save() {
  // A new story restarts the quick retries: the child just finished something worth keeping.
  retries_ = 0;
  ++generation_;
  if (attempt()) return true;
  scheduleRetry();
  return false;
}

void ReadListSaver::onSceneStart() {
  if (!owed_) return;
  ++generation_;
  if (!attempt()) scheduleRetry();
}

void ReadListSaver::reset() {
  resetOwedDates();
  owed_ = false;
  retries_ = 0;
}

}  // namespace sw::core
