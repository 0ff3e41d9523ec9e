/*
 * Runs camera grabbing and target tracking on one worker thread and reports to observers from the
 * engine's frame phases. Calls become jobs with rising tickets, which the worker takes in order
 * and answers with a Done carrying the same ticket. The Events phase asks for a camera frame and
 * notes the newest ticket; the Routines phase delivers answers up to that ticket. pending_ and
 * bindings_ stay on the caller's side, while the mutex guards the job and answer queues. The
 * source opens on first need, and opened_ tells when source_, tracker_ and intrinsics_ may be
 * read.
 */
#include "platform/ar/image_tracker_system.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "platform/ar/virtual_camera.h"
#include "platform/engine/log.h"

namespace sw::ar {

namespace {

// The size comes from the source if it knows it, else from the options. A calibration made at
// another size is scaled to it, and an unreadable one falls back to the field of view.
CameraIntrinsics intrinsicsFor(const ImageTrackerOptions& o, const CameraSource* source) {
  int w = source && source->width() > 0 ? source->width() : o.width;
  int h = source && source->height() > 0 ? source->height() : o.height;
  if (!o.calibrationFile.empty()) {
    if (auto k = CameraIntrinsics::fromCalibrationFile(o.calibrationFile)) return k->resized(w, h);
    log::warn("image tracker: using a ", o.fovDegrees, " degree field of view instead of ",
              o.calibrationFile);
  }
  return CameraIntrinsics::fromHorizontalFov(w, h, o.fovDegrees);
}

// Keeps an exception from a callback or from install() inside, so the steps after it still run:
// the worker must still fulfil its promise, and the delivery loop must go on to the next answer.
template <class F>
void guarded(const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    log::error("image tracker: ", what, " threw: ", e.what());
  } catch (...) {
    log::error("image tracker: ", what, " threw");
  }
}

// At least one thread and at most 64: 0 gives 1, 100 gives 64.
int threadBudget(const ImageTrackerOptions& o) { return std::clamp(o.threads, 1, 64); }

}  // namespace

// preparing_ is initialised from options_, as the parameter has been moved from, so options_ must
// stay declared before it. The worker starts last, when everything it uses exists.
ImageTrackerSystem::ImageTrackerSystem(ImageTrackerOptions options)
    : options_(std::move(options)), preparing_(threadBudget(options_)) {
  texture_->name = "camera";
  setComputeThreads(threadBudget(options_));
  worker_ = std::thread([this] { workerLoop(); });
}

// The source is installed here, before the worker exists, and opened_ is given an already
// fulfilled promise, so no Open job is ever queued for it.
ImageTrackerSystem::ImageTrackerSystem(ImageTrackerOptions options, std::unique_ptr<CameraSource> source)
    : options_(std::move(options)), preparing_(threadBudget(options_)) {
  texture_->name = "camera";
  setComputeThreads(threadBudget(options_));
  givenSource_ = true;
  install(std::move(source));
  std::promise<void> open;
  open.set_value();
  opened_ = open.get_future().share();
  worker_ = std::thread([this] { workerLoop(); });
}

ImageTrackerSystem::~ImageTrackerSystem() {
  // Lets a queued open finish first, since the worker leaves as soon as it sees quit_ and drops
  // the jobs still queued.
  if (opened_.valid()) opened_.wait();
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void ImageTrackerSystem::install(std::unique_ptr<CameraSource> source) {
  source_ = std::move(source);
  virtual_ = dynamic_cast<VirtualCamera*>(source_.get());
  // A virtual camera opened again after closeSource() resumes from the pose it had then.
  if (virtual_ && savedPose_) virtual_->setPose(*savedPose_);
  intrinsics_ = intrinsicsFor(options_, source_.get());
  TrackerSettings ts = options_.tracker;
  ts.camera = intrinsics_;
  tracker_ = std::make_unique<TargetTracker>(ts);
  if (source_)
    log::info("image tracker: camera is ", source_->describe());
  else
    log::error("image tracker: no camera source; nothing will be tracked");
}

void ImageTrackerSystem::openSource() {
  // A valid future means an open has been asked for, not that it is done; sourceOpen() tells the
  // two apart.
  if (opened_.valid()) return;
  log::debug("image tracker: opening the camera");
  // The worker opens it, after closing the previous source if a close is queued: no thread is started for it.
  auto open = std::make_shared<std::promise<void>>();
  opened_ = open->get_future().share();
  Job j;
  j.kind = Job::Open;
  j.finished = std::move(open);
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(j));
  }
  wake_.notify_one();
}

void ImageTrackerSystem::openOnWorker() {
  std::unique_ptr<CameraSource> source;
  try {
    CameraSourceOptions co;
    co.width = options_.width;
    co.height = options_.height;
    co.picturesFolder = options_.picturesFolder;
    // Deterministic runs use no device, so getting the virtual camera there does not count as a
    // fallback below.
    co.allowDevice = !options_.deterministic;
    source = openCameraSource(options_.camera, co);
    // No setting and no device opened (a computer without a webcam): the virtual camera
    // stands in, as for a camera that fails.
    fellBack_ =
        options_.camera.empty() && co.allowDevice && dynamic_cast<VirtualCamera*>(source.get()) != nullptr;
    if (!source && options_.camera != "virtual" && !options_.camera.empty()) {
      // A page that can never find anything is worse than the practice wall.
      log::warn("image tracker: the camera ", options_.camera,
                " does not work; using the virtual camera instead");
      co.width = options_.virtualWidth;
      co.height = options_.virtualHeight;
      source = openCameraSource("virtual", co);
      fellBack_ = source != nullptr;
    }
  } catch (const std::exception& e) {
    log::error("image tracker: opening the camera threw: ", e.what());
  }
  // Runs even when opening failed and source is null: tracker_ is still built, so later Add,
  // Remove and Reset jobs have one to work on.
  guarded("installing the camera", [&] { install(std::move(source)); });
}

bool ImageTrackerSystem::cameraFellBack() const {
  // sourceOpen() comes first because the worker writes fellBack_ and source_ before it fulfils the
  // promise. standIn() also catches a source that gave way after it was opened.
  return sourceOpen() && (fellBack_ || (source_ && source_->standIn()));
}

VirtualCamera* ImageTrackerSystem::openVirtualCamera() const {
  if (virtual_) return virtual_;
  return source_ ? source_->standIn() : nullptr;
}

bool ImageTrackerSystem::sourceOpen() const {
  // A zero wait only polls. The valid() test is needed because waiting on an empty future is
  // undefined.
  return opened_.valid() && opened_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Opens the source if needed and blocks until it is there, unlike virtualCameraIfOpen(), which
// does neither.
VirtualCamera* ImageTrackerSystem::virtualCamera() {
  openSource();
  opened_.wait();
  return openVirtualCamera();
}

VirtualCamera* ImageTrackerSystem::virtualCameraIfOpen() const {
  return sourceOpen() ? openVirtualCamera() : nullptr;
}

const CameraIntrinsics& ImageTrackerSystem::intrinsics() {
  openSource();
  opened_.wait();
  return intrinsics_;
}

bool ImageTrackerSystem::hasSource() {
  openSource();
  opened_.wait();
  return source_ != nullptr;
}

void ImageTrackerSystem::onSceneLoaded(Scene&) {
  if (closeSource()) log::info("image tracker: camera closed (no page tracks)");
}

bool ImageTrackerSystem::closeSource() {
  // A source the caller made cannot be opened again.
  if (!opened_.valid() || running_ || givenSource_) return false;
  // A load still wanted by a living observer keeps the camera open; cancelled loads and removals
  // do not.
  for (const auto& p : pending_)
    if (!p.always && !p.cancelled && !p.life.expired()) return false;
  for (auto it = bindings_.begin(); it != bindings_.end();) {
    auto next = std::next(it);
    // Expired bindings met before a living one stay dropped even though the close is then refused.
    if (!it->second.life.expired()) return false;
    dropBinding(it);
    it = next;
  }
  opened_.wait();
  if (virtual_) savedPose_ = virtual_->pose();
  virtual_ = nullptr;
  Job j;
  j.kind = Job::Close;
  j.ticket = nextTicket_++;
  j.opened = opened_;
  Pending p;
  p.ticket = j.ticket;
  p.always = true;
  pending_.push_back(std::move(p));
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(j));
  }
  wake_.notify_one();
  // The Close job holds a copy of the old future. Emptying this one makes the next openSource()
  // queue a new Open, which the worker reaches after the Close.
  opened_ = {};
  // The last camera picture goes too; the next page starts from a fresh one.
  texture_->setPixels(0, 0, {});
  return true;
}

void ImageTrackerSystem::post(Job job) {
  // Every job needs the source or the tracker, which exist once the source is open.
  openSource();
  job.opened = opened_;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void ImageTrackerSystem::start() {
  if (running_) return;
  running_ = true;
  openSource();
  log::debug("image tracker: start");
}

void ImageTrackerSystem::stop() {
  if (!running_) return;
  running_ = false;
  // A frame asked for before the stop now carries an older generation: deliverFrame() still shows
  // its picture but tells no observer. Tracked is cleared below without a call to OnLost.
  ++generation_;
  for (auto& [obs, b] : bindings_)
    if (!b.life.expired()) obs->Tracked = false;
  Job j;
  j.kind = Job::Reset;
  j.ticket = nextTicket_++;
  post(std::move(j));
  log::debug("image tracker: stop");
}

// A null target is queued too: the worker reports failure and done is called with it. The binding
// is made only when the answer comes back.
void ImageTrackerSystem::loadTarget(TrackedTargetObserver& controller, const ImageTargetPtr& target,
                                    Completion done) {
  if (bindings_.count(&controller)) unloadTarget(controller);
  Job j;
  j.kind = Job::Add;
  j.ticket = nextTicket_++;
  j.target = target;
  if (target) {
    // Preparation runs beside the worker, on the tracker's own threads (the thread budget): at most that many
    // targets prepare at once.
    j.prepared = preparing_.run([target] { return target->prepare(); }).share();
  }
  Pending p;
  p.ticket = j.ticket;
  p.done = std::move(done);
  p.observer = &controller;
  p.life = controller.observerLifetime();
  pending_.push_back(std::move(p));
  post(std::move(j));
}

void ImageTrackerSystem::unloadTarget(TrackedTargetObserver& controller, Completion done) {
  // Stays null if the controller has no binding; the Remove job then reports failure, but done is
  // still called. A cancelled load that succeeds later is removed in complete().
  ImageTargetPtr target;
  auto it = bindings_.find(&controller);
  if (it != bindings_.end()) {
    target = it->second.target;
    bindings_.erase(it);
  }
  // A load still on its way for this controller neither completes nor binds; its target is the one to remove.
  for (auto& p : pending_) {
    if (p.observer == &controller && !p.always && !p.cancelled) {
      p.cancelled = true;
    }
  }
  Job j;
  j.kind = Job::Remove;
  j.ticket = nextTicket_++;
  j.target = target;
  Pending p;
  p.ticket = j.ticket;
  p.done = std::move(done);
  p.observer = &controller;
  p.always = true;
  pending_.push_back(std::move(p));
  // Every load of this controller not yet bound is removed too (the worker ignores targets it does not hold).
  post(std::move(j));
}

void ImageTrackerSystem::workerLoop() {
  while (true) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return quit_ || !jobs_.empty(); });
      if (quit_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    if (job.kind == Job::Open) {
      openOnWorker();
      // An Open job has no ticket and leaves no Done; its promise is the whole answer.
      job.finished->set_value();
      continue;
    }
    if (job.opened.valid()) job.opened.wait();
    Done d;
    d.ticket = job.ticket;
    d.kind = job.kind;
    d.target = job.target;
    d.generation = job.generation;
    try {
      switch (job.kind) {
        case Job::Frame: {
          // Without a picture hasFrame stays false, but the Done is still sent, so frameTicket_ is
          // cleared and another frame can be asked for.
          Image img;
          if (source_ && source_->grab(img) && !img.empty()) {
            d.frame = tracker_->process(img);
            d.hasFrame = true;
            d.rgba = toRgba(img);
            d.width = img.width;
            d.height = img.height;
          }
          break;
        }
        case Job::Add:
          // get() holds the worker until the features are ready, which keeps answers in ticket
          // order. If preparation threw, it throws again here and the load counts as failed.
          d.success =
              job.target && job.prepared.valid() && job.prepared.get() && tracker_->addTarget(job.target);
          break;
        case Job::Remove:
          d.success = job.target && tracker_->removeTarget(job.target->runtimeId());
          break;
        case Job::Reset:
          tracker_->reset();
          d.success = true;
          break;
        case Job::Close:
          tracker_.reset();
          source_.reset();
          d.success = true;
          break;
        case Job::Open:
          break;
      }
    } catch (const std::exception& e) {
      log::error("image tracker: worker: ", e.what());
      d.success = false;
      d.hasFrame = false;
    }
    {
      std::lock_guard lock(mutex_);
      done_.push_back(std::move(d));
      lastDone_ = job.ticket;
    }
    finished_.notify_all();
  }
}

void ImageTrackerSystem::onPhase(FramePhase phase, float) {
  if (phase == FramePhase::Events) {
    // Until the source is open its absence is not known here: the worker answers a frame without one.
    if (running_ && frameTicket_ == 0 && (!sourceOpen() || source_)) {
      Job j;
      j.kind = Job::Frame;
      j.ticket = nextTicket_++;
      j.generation = generation_;
      frameTicket_ = j.ticket;
      post(std::move(j));
    }
    // With nextTicket_ at 8, the frame takes 8 and this becomes 8; a load made afterwards gets 9
    // and waits for the next frame's delivery.
    waitUpTo_ = nextTicket_ - 1;
  } else if (phase == FramePhase::Routines) {
    deliver(options_.deterministic);
  }
}

void ImageTrackerSystem::deliver(bool wait) {
  {
    // Answers move to ready_ under the lock, and callbacks run after it is released, because they
    // may post jobs, which takes the same mutex.
    std::unique_lock lock(mutex_);
    if (wait) finished_.wait(lock, [&] { return lastDone_ >= waitUpTo_; });
    while (!done_.empty()) {
      ready_.push_back(std::move(done_.front()));
      done_.pop_front();
    }
  }
  // Only what was asked for up to this frame's event phase is delivered now: a request never completes in the
  // frame that made it.
  while (!ready_.empty() && ready_.front().ticket <= waitUpTo_) {
    Done d = std::move(ready_.front());
    ready_.pop_front();
    if (d.kind == Job::Frame) {
      if (d.ticket == frameTicket_) frameTicket_ = 0;
      deliverFrame(d);
    } else {
      complete(d);
    }
  }
}

void ImageTrackerSystem::complete(Done& d) {
  auto it =
      std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.ticket == d.ticket; });
  // Reset jobs have no Pending, so their answer ends here.
  if (it == pending_.end()) return;
  // Taken out before any callback runs, as a callback may load or unload and so change pending_.
  Pending p = std::move(*it);
  pending_.erase(it);
  if (d.kind == Job::Add) {
    bool alive = !p.life.expired();
    if (p.cancelled || !alive) {
      // Nobody is left to follow it.
      if (d.success) {
        Job j;
        j.kind = Job::Remove;
        j.ticket = nextTicket_++;
        j.target = d.target;
        Pending drop;
        drop.ticket = j.ticket;
        drop.always = true;
        pending_.push_back(std::move(drop));
        post(std::move(j));
      }
      return;
    }
    // Bound before done is called, so the completion can already unload the target.
    if (d.success) bindings_[p.observer] = Binding{p.observer, p.life, d.target};
    if (p.done) guarded("load completion", [&] { p.done(d.target, d.success); });
  } else if (p.done) {
    guarded("unload completion", [&] { p.done(d.target, d.success); });
  }
}

// Erases `it`, so callers must take the next iterator first.
void ImageTrackerSystem::dropBinding(std::map<TrackedTargetObserver*, Binding>::iterator it) {
  Job j;
  j.kind = Job::Remove;
  j.ticket = nextTicket_++;
  j.target = it->second.target;
  Pending drop;
  drop.ticket = j.ticket;
  drop.always = true;
  pending_.push_back(std::move(drop));
  post(std::move(j));
  bindings_.erase(it);
}

void ImageTrackerSystem::deliverFrame(Done& d) {
  if (!d.hasFrame) return;
  ++delivered_;
  texture_->setPixels(d.width, d.height, std::move(d.rgba));
  // The picture is already in the texture; an outdated generation or a stopped tracker only keeps
  // the results from observers.
  if (d.generation != generation_ || !running_) return;
  // Controllers that went away without unloading: forget them and their targets.
  for (auto it = bindings_.begin(); it != bindings_.end();) {
    auto next = std::next(it);
    if (it->second.life.expired()) dropBinding(it);
    it = next;
  }
  for (const auto& o : d.frame.targets) {
    // Observers sharing a target are each told. OnFound and OnLost come only on a change of
    // Tracked, while OnTracking follows for every frame with a pose, including the one that found
    // the target.
    for (auto& [key, b] : bindings_) {
      // A plain pointer for the lambdas below (clang 14 cannot capture structured bindings).
      TrackedTargetObserver* obs = key;
      if (b.target != o.target || b.life.expired()) continue;
      if (o.lost) {
        if (obs->Tracked) {
          guarded("OnLost", [&] { obs->OnLost(); });
          obs->Tracked = false;
        }
        continue;
      }
      if (!obs->Tracked) {
        guarded("OnFound", [&] { obs->OnFound(); });
        obs->Tracked = true;
      }
      if (!b.life.expired()) guarded("OnTracking", [&] { obs->OnTracking(o.pose); });
    }
  }
}

}  // namespace sw::ar
