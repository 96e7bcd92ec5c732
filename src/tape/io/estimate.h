// The size a tree will take in an archive, counted on a thread of its own
// beside tar, for the time left on the screen.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <stop_token>
#include <thread>
#include <vector>

namespace zobtape {

class Estimate {
 public:
  Estimate(std::string dir, std::vector<std::string> skip, long long newerThan)
      : dir_(std::move(dir)), skip_(std::move(skip)), newerThan_(newerThan) {
    thread_ = std::jthread([this](std::stop_token stop) { Walk(stop); });
  }
  bool Done() const { return done_; }
  uint64_t Bytes() const { return bytes_; }

 private:
  void Walk(const std::stop_token& stop);
  void Dir(const std::string& path, const std::stop_token& stop);
  std::string dir_;
  std::vector<std::string> skip_;
  long long newerThan_;
  dev_t dev_ = 0;
  uint64_t total_ = 0;
  std::atomic<bool> done_{false};
  std::atomic<uint64_t> bytes_{0};
  std::jthread thread_;  // last: stopped and joined before the rest goes
};

}  // namespace zobtape
