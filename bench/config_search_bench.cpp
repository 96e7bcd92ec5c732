// The configuration block search over a 100 MB file with the block near its
// end, against grep -c -F of the same 43 bytes on the same file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "app/config_file.h"

namespace {

// Times two ways of finding one block in a large file of pseudo-random bytes: the program's own
// search, called in this process, and grep, run as a child process. Both benchmarks take path and
// key from one shared file, built on first use and removed at normal exit, and both report their
// rate over the bytes ahead of the block, so the two rates compare directly.
constexpr size_t kFileSize = 100u << 20;

struct BenchFile {
  std::string path;
  std::string key;
  int64_t at = 0;
  BenchFile() {
    key = zob::BuiltInConfig();
    char tmpl[] = "/tmp/zob-config-bench-XXXXXX";
    int fd = ::mkstemp(tmpl);
    if (fd < 0) std::abort();
    path = tmpl;
    std::mt19937_64 gen(42);
    std::string data(kFileSize, '\0');
    for (size_t i = 0; i + 8 <= data.size(); i += 8) {
      uint64_t v = gen();
      for (int b = 0; b < 8; ++b) data[i + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
    }
    // The block starts at 104857600 - 20480 - 123 = 104836997, which is not a multiple of 4096;
    // the replace below overwrites as many bytes as the key has, so the file keeps its length.
    at = static_cast<int64_t>(kFileSize - 4096 * 5 - 123);
    data.replace(static_cast<size_t>(at), key.size(), key);
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
      ssize_t n = ::write(fd, p, left);
      if (n <= 0) std::abort();
      p += n;
      left -= static_cast<size_t>(n);
    }
    ::close(fd);
  }
  ~BenchFile() { ::unlink(path.c_str()); }
};

BenchFile& File() {
  static BenchFile f;
  return f;
}

void BM_FindBlockInFile(benchmark::State& state) {
  // Fetched ahead of the loop, so that building the file is not timed.
  BenchFile& f = File();
  for (auto _ : state) {
    auto pos = zob::FindBlockInFile(f.path, f.key);
    if (!pos || *pos != f.at) state.SkipWithError("block not found");
    benchmark::DoNotOptimize(pos);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.at);
}
BENCHMARK(BM_FindBlockInFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrepCountFixed(benchmark::State& state) {
  BenchFile& f = File();
  for (auto _ : state) {
    pid_t pid = ::fork();
    if (pid == 0) {
      // If grep cannot be started, _exit ends the child without running static destructors, which
      // would unlink the file the parent still needs; the 127 then fails the status check.
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::execlp("grep", "grep", "-c", "-F", "--", f.key.c_str(), f.path.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // grep -c exits 0 when it counted a match.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("grep found nothing");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.at);
}
BENCHMARK(BM_GrepCountFixed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
