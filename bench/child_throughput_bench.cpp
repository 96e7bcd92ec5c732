// A child program that prints 50 MB of text, run through RunCommand (its
// output emulated and copied into the program's cells), against the same
// child in a detached tmux session of the same size, in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/child_runner.h"
#include "console/console.h"
#include "support/scripted_backend.h"

namespace {

constexpr size_t kBytes = 50'000'000;

struct TextFile {
  std::string path;
  TextFile() {
    char tmpl[] = "/tmp/zob-child-bench-XXXXXX";
    int fd = ::mkstemp(tmpl);
    if (fd < 0) std::abort();
    path = tmpl;
    // Printable lines of 79 characters, as a chatty program prints them.
    std::mt19937 gen(7);
    std::string data(kBytes, '\n');
    for (size_t i = 0; i < data.size(); ++i)
      if (i % 80 != 79) data[i] = static_cast<char>(' ' + gen() % 95);
    for (size_t done = 0; done < data.size();) {
      ssize_t n = ::write(fd, data.data() + done, data.size() - done);
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
    ::close(fd);
  }
  ~TextFile() { ::unlink(path.c_str()); }
};

TextFile& File() {
  static TextFile f;
  return f;
}

std::vector<double> zobSeconds, tmuxSeconds;

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_ChildThroughEmulator(benchmark::State& state) {
  const std::string command = "cat " + File().path;
  zob::Console con;
  zob::InstallScriptedBackend(con);
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    zob::RunCommand(con, command);
    zobSeconds.push_back(Since(t));
    benchmark::DoNotOptimize(con.screen().cells[0]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_ChildThroughEmulator)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ChildUnderTmux(benchmark::State& state) {
  const std::string tmux = "tmux -L zob-child-bench -f /dev/null";
  // The server is started beforehand, so only the child's run is timed.
  if (std::system((tmux + " new-session -d -s idle -x 80 -y 25 'sleep 600'").c_str()) != 0) {
    state.SkipWithError("tmux not available");
    return;
  }
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    std::string run = tmux + " new-session -d -s run -x 80 -y 25 'cat " + File().path + "; " + tmux +
                      " wait-for -S done' && " + tmux + " wait-for done";
    if (std::system(run.c_str()) != 0) state.SkipWithError("tmux run failed");
    tmuxSeconds.push_back(Since(t));
  }
  [[maybe_unused]] const int ended = std::system((tmux + " kill-server").c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_ChildUnderTmux)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The two medians so far and their ratio (emulator time over tmux time;
// below 1 means faster than tmux).
void BM_EmulatorOverTmux(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zobSeconds.size());
  double z = Median(zobSeconds), t = Median(tmuxSeconds);
  state.counters["emulator_s"] = z;
  state.counters["tmux_s"] = t;
  state.counters["ratio"] = t > 0 ? z / t : 0;
}
BENCHMARK(BM_EmulatorOverTmux)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
