// Saving the read list when a page finishes a story, also while the data folder refuses it for a while (full,
// read-only, the record unreadable, another copy holding the lock): a few retries after growing waits, then
// one try at each scene start until a save goes through. The story stays counted in memory all along.
#pragma once
#include <array>

namespace sw::core {

class ReadListSaver {
 public:
  // Waits before the quick retries, in seconds of game time; after them one try per scene start.
  static constexpr std::array<float, 3> kRetryWaits{1, 4, 16};

  // Tries now (one log line when it fails) and, on failure, schedules the retries; true when the record holds
  // the list now.
  static bool save();
  // Whether a save is still owed to the record.
  static bool owed() { return owed_; }
  // Called when a scene's services start: the one try of that scene when a save is owed.
  static void onSceneStart();
  // Forgets an owed save (tests, a new run).
  static void reset();

 private:
  static bool attempt();
  static void scheduleRetry();

  static bool owed_;
  // Quick retries used since the last failure that followed a success.
  static int retries_;
  // Tells the retries of an older save apart from the current ones.
  static int generation_;
};

}  // namespace sw::core
