// Analytics hits (screen views and events): each is a log line and a JSON line appended to the analytics log
// of the data folder; when a collector address is configured they are also sent over HTTP in batches, off the
// main thread, with a random anonymous install id and nothing else about the user.
#pragma once
#include <string>

namespace sw::analytics {

struct Config {
  // The JSON-lines file hits are appended to; empty: none.
  std::string logPath;
  // An http(s) address hits are posted to; empty (the default): no network traffic at all.
  std::string collectorUrl;
  // A random id made once per installation; sent only with posted hits.
  std::string installId;
};

void configure(const Config& config);
void screen(const std::string& name);
void event(const std::string& category, const std::string& action);
// Sends what is queued and stops the sender thread (waits at most a few seconds).
void shutdown();
// A fresh random install id (128 bits, hexadecimal), not derived from anything about the device.
std::string makeInstallId();

}  // namespace sw::analytics
