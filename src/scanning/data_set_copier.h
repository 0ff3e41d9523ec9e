// Copies the target pictures out of the streaming assets into a writable folder, once per set of pictures,
// and marks a complete copy with the "dataSetsPresent" preference.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/routine.h"

namespace sw::scanning {

class dataSetCopier : public Behaviour<dataSetCopier> {
 public:
  SW_COMPONENT(dataSetCopier)

  enum options { Local = 0, SDCard = 1 };

  dataSetCopier() = default;
  // The scene editor's values, which the creation step reads.
  explicit dataSetCopier(std::vector<std::string> names, bool runOnceValue = true, options location = SDCard,
                         std::string local = "")
      : localPath(std::move(local)),
        dataLocation(location),
        dataSetName(std::move(names)),
        runOnce(runOnceValue) {}

  // The file being copied (read on the frame after the request begins).
  struct FileRequest {
    std::string address;
    bool isDone = false;
    std::optional<std::string> bytes;
  };

  std::shared_ptr<FileRequest> datPosition;
  std::string SetDat;
  bool isRunning = false;
  bool isEditor = false;
  std::string localPath;
  options dataLocation = SDCard;
  std::vector<std::string> dataSetName;
  std::string DataSetFolderLocation;
  bool runOnce = true;
  std::string dataSetsUID;

  static constexpr const char* kPresentKey = "dataSetsPresent";

  // A copy routine of some copier is still running in this process (readers of the copies wait for it).
  static bool copying() { return running_ > 0; }
  // Seconds since the epoch as the identity writes them: "MM/dd/yyyy HH:mm:ss" (UTC); none is the
  // smallest date, "01/01/0001 00:00:00".
  static std::string dateText(std::optional<int64_t> seconds);

  void visitFields(FieldVisitor& v) override;

 protected:
  void onCreate() override;
  void onStart() override;
  void onDestroy() override;

 private:
  Routine copyDataSet();
  // Copies file i from its source; false when the destination could not be written.
  bool copyOne(size_t i, const std::optional<std::string>& bytes);
  std::string sourcePath(const std::string& name) const;
  std::string destinationPath(const std::string& name) const;
  void finish();

  // Index of the next file to copy while the routine runs.
  size_t next_ = 0;
  bool inRoutine_ = false;
  bool readFailed_ = false;
  std::string destinationFolder_;
  static int running_;
};

}  // namespace sw::scanning
