// Analytics hits: the local log in the data folder and the bounded shutdown of the sender.
#include "platform/analytics/analytics.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/engine/log.h"
#include "platform/storage/temp_folder.h"

namespace sw::analytics {
namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Analytics, HitsAreAppendedToTheLocalLog) {
  test::TempFolder dir;
  configure({dir / "analytics.jsonl", "", "id"});
  screen("Home");
  event("Menu", "Play");
  shutdown();
  std::string log = readAll(dir / "analytics.jsonl");
  EXPECT_NE(log.find(R"("screen":"Home")"), std::string::npos) << log;
  EXPECT_NE(log.find(R"("action":"Play")"), std::string::npos) << log;
}

TEST(Analytics, TheLogIsNeverALinkOrAPipe) {
  test::TempFolder dir, elsewhere;
  const std::string target = elsewhere / "outside.txt";
  std::ofstream(target) << "untouched\n";
  std::filesystem::create_symlink(target, dir / "analytics.jsonl");
  configure({dir / "analytics.jsonl", "", "id"});
  screen("Home");
  shutdown();
  EXPECT_EQ(readAll(target), "untouched\n");

  ASSERT_EQ(::mkfifo((dir / "pipe.jsonl").c_str(), 0644), 0);
  configure({dir / "pipe.jsonl", "", "id"});  // returns at once, no reader needed
  screen("Home");
  shutdown();
}

TEST(Analytics, ALogThatCannotBeOpenedSaysWhy) {
  test::TempFolder dir, elsewhere;
  std::filesystem::create_symlink(elsewhere / "outside.txt", dir / "link.jsonl");
  struct Case {
    std::string path, said;
  } cases[] = {
      {dir / "link.jsonl", "a regular file, not a link, is needed"},
      // A folder that is not there, or that refuses new files (/sys refuses them to a root user too).
      {dir / "missing/analytics.jsonl", std::strerror(ENOENT)},
      {"/sys/analytics.jsonl", std::strerror(EACCES)},
  };
  for (const Case& c : cases) {
    log::Capture capture;
    configure({c.path, "", "id"});
    shutdown();
    EXPECT_TRUE(capture.contains("cannot open " + c.path + " (" + c.said + ")")) << capture.text();
  }
}

// A collector on the loopback that accepts connections and never answers.
class SilentCollector {
 public:
  SilentCollector() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 64);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~SilentCollector() { ::close(fd_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/hits"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Without a bound, 45 queued hits took 30 s to give up on (10 s a batch); the test's time limit catches that.
TEST(Analytics, ShutdownAgainstACollectorThatNeverAnswersIsBounded) {
  test::TempFolder dir;
  SilentCollector collector;
  configure({dir / "analytics.jsonl", collector.url(), "id"});
  for (int i = 0; i < 45; ++i) event("Test", std::to_string(i));
  shutdown();
  // Unsent hits are still in the local log.
  std::string log = readAll(dir / "analytics.jsonl");
  EXPECT_NE(log.find(R"("action":"44")"), std::string::npos);
}

}  // namespace
}  // namespace sw::analytics
