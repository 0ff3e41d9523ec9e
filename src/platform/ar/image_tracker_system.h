// The image tracker as an engine system: it owns the camera source and the tracker, runs them on a worker
// thread, and hands results to the main thread in the routine phase of the frame: load and unload
// completions, then found / tracking / lost for each controller, and the camera picture as a texture.
//
// The camera source named by the options is opened by the worker the first time a page uses the tracker
// (start, load or unload), not at construction: a run that never scans neither waits for the camera nor holds
// the virtual camera's wall in memory. A scene that loads while nothing tracks (the scan page was
// left) closes it again, keeping the virtual camera's pose for the next time it opens.
//
// Hand-over: each frame the main thread asks the worker for one camera frame in the event phase. In a
// real-time run the routine phase delivers whatever has finished (a slow frame is delivered in a later engine
// frame). With deterministic hand-over (headless runs on the fixed clock) the routine phase waits for the
// frame asked for in this engine frame and for every request made before this frame, so the same inputs give
// the same run.
//
// Threads: the worker and the threads that prepare targets start with the system, and the system starts no
// other (the image library's own threads aside): where starting a thread takes the main thread's help (a
// browser page), the main thread never waits on one that has not started.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/ar/camera_intrinsics.h"
#include "platform/ar/camera_source.h"
#include "platform/ar/image_target.h"
#include "platform/ar/target_tracker.h"
#include "platform/ar/tracked_target.h"
#include "platform/ar/virtual_camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/texture.h"
#include "platform/engine/worker_pool.h"

namespace sw::ar {

class VirtualCamera;

struct ImageTrackerOptions {
  // --camera: "virtual", a device, a folder, a video file, or empty (see openCameraSource).
  std::string camera;
  // Folder with the target pictures for the virtual camera (the streaming-asset folder).
  std::string picturesFolder;
  int width = 640;
  int height = 480;
  // The frame size of the virtual camera when it stands in for a camera that fails to open.
  int virtualWidth = 360;
  int virtualHeight = 640;
  // Horizontal field of view in degrees, unless a calibration file is given.
  double fovDegrees = 60;
  std::string calibrationFile;
  bool deterministic = false;
  // Threads the tracker may keep busy at once: the image library's threads inside each frame on the worker,
  // and targets prepared side by side. Small, so that the main and render threads keep their cores.
  int threads = 2;
  TrackerSettings tracker;
};

class ImageTrackerSystem : public System {
 public:
  using Completion = std::function<void(const ImageTargetPtr& target, bool success)>;

  explicit ImageTrackerSystem(ImageTrackerOptions options);
  // With a source made by the caller (tests, tools).
  ImageTrackerSystem(ImageTrackerOptions options, std::unique_ptr<CameraSource> source);
  ~ImageTrackerSystem() override;

  // Camera frames are taken and tracked only while started. Stopping ends every track without lost
  // notifications and clears Tracked, so that the next start reports found again.
  void start();
  void stop();
  bool running() const { return running_; }

  // Hands the target to the tracker for this controller; it is prepared off the main thread. The completion
  // runs on the main thread, at the earliest in the next frame, and only while the controller lives. A
  // controller holds at most one target: loading another replaces the first.
  void loadTarget(TrackedTargetObserver& controller, const ImageTargetPtr& target, Completion done = {});
  // Takes the controller's target away; no further calls reach the controller. The completion runs on the
  // main thread at the earliest in the next frame, even when the controller is gone by then (capture values,
  // not it).
  void unloadTarget(TrackedTargetObserver& controller, Completion done = {});

  // The newest camera picture (RGBA8; its version grows with each new picture), for the scan page's
  // background.
  const TexturePtr& cameraTexture() const { return texture_; }
  // The virtual camera when it is the source or stands in for it, for scripts and the practice wall; else
  // none. Opens the source now if no page has
  // yet, and waits until it is open.
  VirtualCamera* virtualCamera();
  // The same without opening or waiting: none while the source is not open yet (the window's controls).
  VirtualCamera* virtualCameraIfOpen() const;
  // These two open the source too and wait for it.
  const CameraIntrinsics& intrinsics();
  bool hasSource();
  // Whether the source has been opened (or failed to open) by now.
  bool sourceOpen() const;
  // Whether the virtual camera stands in for a camera that does not work: the one named by the options
  // failed to open, none was named and no device opened (in a window), or the source handed over to it (the
  // browser's camera refused or absent). False while the source is not open yet.
  bool cameraFellBack() const;
  // Camera frames delivered to the main thread so far.
  uint64_t framesDelivered() const { return delivered_; }

  void onPhase(FramePhase phase, float dt) override;
  void onSceneLoaded(Scene& scene) override;
  // Closes the camera source (and frees the tracker's pictures) once no page tracks: stopped, no target
  // bound to a living controller, no load on its way. The next use opens it again. False when it is in use
  // or not open, or when the source was given to the constructor.
  bool closeSource();

 private:
  struct Binding {
    TrackedTargetObserver* observer = nullptr;
    std::weak_ptr<void> life;
    ImageTargetPtr target;
  };
  struct Job {
    enum Kind { Frame, Add, Remove, Reset, Close, Open } kind = Frame;
    // The source is open once this is ready.
    std::shared_future<void> opened;
    uint64_t ticket = 0;
    uint64_t generation = 0;
    ImageTargetPtr target;
    std::shared_future<bool> prepared;
    // Open: kept once the source is open (or failed to open).
    std::shared_ptr<std::promise<void>> finished;
  };
  struct Done {
    uint64_t ticket = 0;
    uint64_t generation = 0;
    Job::Kind kind = Job::Frame;
    ImageTargetPtr target;
    bool success = false;
    bool hasFrame = false;
    TrackerFrame frame;
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
  };
  struct Pending {
    uint64_t ticket = 0;
    Completion done;
    TrackedTargetObserver* observer = nullptr;
    std::weak_ptr<void> life;
    // Unload completions run even when the controller is gone; a cancelled load neither runs nor binds.
    bool always = false;
    bool cancelled = false;
  };

  // Queues the opening of the source for the worker, unless it is open or on its way.
  void openSource();
  void openOnWorker();
  // The virtual camera of the open source (itself or its stand-in), or none.
  VirtualCamera* openVirtualCamera() const;
  void install(std::unique_ptr<CameraSource> source);
  void post(Job job);
  void workerLoop();
  void deliver(bool wait);
  void deliverFrame(Done& d);
  void complete(Done& d);
  void dropBinding(std::map<TrackedTargetObserver*, Binding>::iterator it);

  ImageTrackerOptions options_;
  // Written once, by the thread that opens the source, before opened_ is ready; read after waiting for it.
  std::unique_ptr<CameraSource> source_;
  VirtualCamera* virtual_ = nullptr;
  bool fellBack_ = false;
  CameraIntrinsics intrinsics_;
  std::unique_ptr<TargetTracker> tracker_;
  TexturePtr texture_ = std::make_shared<Texture>();
  bool running_ = false;
  uint64_t delivered_ = 0;
  std::shared_future<void> opened_;
  // The virtual camera's pose when it was closed, given back to the next one.
  std::optional<VirtualCameraPose> savedPose_;
  bool givenSource_ = false;
  // Prepares the targets given, as many at once as the thread budget allows; started with the system, so
  // that loading a target starts no thread.
  WorkerPool preparing_;

  // Main thread only.
  std::map<TrackedTargetObserver*, Binding> bindings_;
  std::deque<Pending> pending_;
  std::deque<Done> ready_;
  uint64_t nextTicket_ = 1;
  uint64_t generation_ = 0;
  uint64_t frameTicket_ = 0;  // ticket of the frame in flight, 0 when none
  uint64_t waitUpTo_ = 0;     // deterministic: every ticket up to this one is delivered in this frame

  // Shared with the worker.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::deque<Job> jobs_;
  std::deque<Done> done_;
  uint64_t lastDone_ = 0;
  bool quit_ = false;
  std::thread worker_;
};

}  // namespace sw::ar
