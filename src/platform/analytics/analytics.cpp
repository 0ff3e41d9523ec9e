/*
 * Turns each screen view or event into one JSON object, which record() logs, appends to the open
 * log file and hands to the sender when a collector is in use. The caller's thread does the file
 * work; a background thread takes hits from a bounded queue and posts them in batches. One static
 * State holds the file, the sender and the settings. Before configure() runs, hits reach the
 * program's log only, and configure() can be called again because it shuts the previous setup down
 * first.
 */
#include "platform/analytics/analytics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

#include "platform/analytics/http_post.h"
#include "platform/browser/browser.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/json/json.h"
#include "platform/storage/durable_folder.h"

namespace sw::analytics {
namespace {

// The mutex guards the queue, running_ and deadline_ while the thread runs. It is not recursive,
// so pastDeadline() and postTimeoutMs() must be called without holding it.
class Sender {
 public:
  void start(std::string url, std::string installId) {
    stop();
    url_ = std::move(url);
    installId_ = std::move(installId);
    running_ = true;
    thread_ = std::thread([this] { run(); });
  }
  void push(Json hit) {
    std::lock_guard lock(mutex_);
    // A full queue drops the new hit, not an older one; record() has already written it to the log
    // file if one is open.
    if (queue_.size() < kMaxQueued) queue_.push_back(std::move(hit));
    wake_.notify_one();
  }
  // Sends what it can within kShutdownBudget, then gives up: unsent hits stay in the local log.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      if (!running_) return;
      running_ = false;
      deadline_ = Clock::now() + kShutdownBudget;
      wake_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
  }
  ~Sender() { stop(); }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kMaxQueued = 1000;
  static constexpr size_t kBatch = 20;
  static constexpr auto kShutdownBudget = std::chrono::seconds(2);

  // False while running, whatever deadline_ still holds from an earlier stop. It also serves as
  // the abort check of a post, so one begun with the 10 s limit still ends once the shutdown
  // budget is spent.
  bool pastDeadline() {
    std::lock_guard lock(mutex_);
    return !running_ && Clock::now() >= deadline_;
  }
  // Milliseconds a post may take: 10 s while running, what is left of the budget once stopping.
  long postTimeoutMs() {
    std::lock_guard lock(mutex_);
    if (running_) return 10000;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    // At least 1 ms, never zero or negative: 500 ms into a stop gives about 1500, and a spent
    // budget gives 1.
    return left < 1 ? 1 : long(left);
  }
  void run() {
    while (true) {
      Json batch = Json::array();
      bool last = false;
      {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, std::chrono::seconds(10),
                       [this] { return !running_ || queue_.size() >= kBatch; });
        // At most kBatch hits per post: 45 queued at stop go out as 20, 20 and 5, and the third
        // round finds the queue empty and sets `last`. While running, the last 5 would wait up to
        // 10 s for company.
        while (!queue_.empty() && batch.size() < kBatch) {
          batch.push_back(std::move(queue_.front()));
          queue_.pop_front();
        }
        last = !running_ && queue_.empty();
      }
      if (!batch.empty()) post(batch);
      if (last) break;
      if (pastDeadline()) {
        std::lock_guard lock(mutex_);
        if (!queue_.empty()) log::debug("analytics: ", queue_.size(), " hits left unsent at shutdown");
        queue_.clear();
        break;
      }
    }
  }

  // Runs unlocked, so push() is not held up by the network. A failed batch is not queued again.
  void post(const Json& hits) {
    Json body = {{"installId", installId_}, {"hits", hits}};
    std::string error;
    if (!postJson(
            url_, body.dump(), postTimeoutMs(), [this] { return pastDeadline(); }, error))
      log::debug("analytics: sending ", hits.size(), " hits failed: ", error);
  }

  std::string url_;
  std::string installId_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Json> queue_;
  bool running_ = false;
  Clock::time_point deadline_{};
  std::thread thread_;
};

struct State {
  Config config;
  std::FILE* file = nullptr;
  Sender sender;
  bool sending = false;
};

State& state() {
  static State s;
  return s;
}

// The log lives in the data folder: a link there must not make us append to a file elsewhere, and a pipe
// must not block the start.
// The log file opened for appending, or none with why in `problem`.
std::FILE* openLog(const std::string& path, std::string& problem) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    // O_NOFOLLOW refuses a link with ELOOP; anything else is the folder's or the disk's own answer.
    problem = err == ELOOP ? "a regular file, not a link, is needed" : std::strerror(err);
    return nullptr;
  }
  struct stat st {};
  // Checks the descriptor already opened, not the path, so the file tested is the file written.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    problem = "a regular file is needed";
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "a");
  // A successful fdopen takes the descriptor over; only a failed one leaves it to be closed here.
  if (!file) ::close(fd);
  return file;
}

void record(Json hit, const std::string& line) {
  log::info("analytics: ", line);
  State& s = state();
  if (Engine* e = Engine::current()) hit["time"] = e->time();
  if (s.file) {
    std::string text = hit.dump() + "\n";
    std::fwrite(text.data(), 1, text.size(), s.file);
    std::fflush(s.file);
    // A whole line appended: a completed write, which the browser build stores.
    storage::persistChange(s.config.logPath);
  }
  // Last, because the hit is moved away here and the file line above still needs it.
  if (s.sending) s.sender.push(std::move(hit));
}

}  // namespace

void configure(const Config& config) {
  State& s = state();
  // Ends the old sender and closes the old file before their state is overwritten; this can wait
  // for the shutdown budget.
  shutdown();
  s.config = config;
  if (!config.logPath.empty()) {
    std::string problem;
    s.file = openLog(config.logPath, problem);
    if (!s.file) log::warn("analytics: cannot open ", config.logPath, " (", problem, ")");
  }
  if (!config.collectorUrl.empty()) {
    if (browser::isOpenable(config.collectorUrl)) {
      s.sender.start(config.collectorUrl, config.installId);
      s.sending = true;
    } else {
      log::warn("analytics: collector address is not http(s); hits stay local");
    }
  }
}

void screen(const std::string& name) {
  record({{"type", "screen"}, {"screen", name}}, "screen \"" + name + "\"");
}

void event(const std::string& category, const std::string& action) {
  record({{"type", "event"}, {"category", category}, {"action", action}},
         "event \"" + category + "\" \"" + action + "\"");
}

void shutdown() {
  State& s = state();
  if (s.sending) s.sender.stop();
  s.sending = false;
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
}

std::string makeInstallId() {
  std::random_device rd;
  std::string id;
  char buf[9];
  // Four 32-bit values of eight zero-padded digits each make 32 characters; buf has one more for
  // the terminator.
  for (int i = 0; i < 4; ++i) {
    std::snprintf(buf, sizeof buf, "%08x", unsigned(rd()));
    id += buf;
  }
  return id;
}

}  // namespace sw::analytics
