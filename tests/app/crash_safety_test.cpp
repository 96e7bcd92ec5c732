// Files that matter survive a process killed at any moment of writing them.
// Each operation runs in a child process that is killed with SIGKILL after a
// random delay, many times over; the file it was writing must then be
// exactly what it was before or exactly what it should become, never torn,
// empty or missing, and the temporary files killed writes leave behind must
// not get in the way of the next start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/config_file.h"
#include "app/history_file.h"
#include "app/history_steps.h"
#include "app/results.h"
#include "base/drive_map.h"
#include "base/program_exit.h"
#include "base/small_utils.h"
#include "model/config_block.h"
#include "model/history.h"
#include "model/run_fixture.h"
#include "model/run_state.h"

namespace zob {
namespace {

Console& con = TestConsole();

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::ReadFileText;
using testing::WriteFileText;

// Runs body in a child process; kills it after delay (or lets it end when
// delay is negative) and returns once it is gone.
void RunChild(const std::function<void()>& body, std::chrono::microseconds delay) {
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    try {
      body();
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  if (delay.count() >= 0) {
    timespec ts{static_cast<time_t>(delay.count() / 1000000),
                static_cast<long>(delay.count() % 1000000) * 1000L};
    while (::nanosleep(&ts, &ts) != 0) {
    }
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  if (delay.count() < 0) {
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the operation failed when left to finish";
  }
}

// How long one uninterrupted run of body takes, fork to end.
std::chrono::microseconds TimeOf(const std::function<void()>& body) {
  const auto start = Clock::now();
  RunChild(body, std::chrono::microseconds(-1));
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
}

// Kills a child running body at random moments within span, for up to
// `trials` times or `budget`, whichever ends first; check() looks at what
// the kill left and names the state it found (or fails the test). At
// least two different states must turn up: kills before and after the
// file was replaced.
void KillAtManyPoints(const std::function<void()>& prepare, const std::function<void()>& body,
                      std::chrono::microseconds span, const std::function<std::string()>& check,
                      int trials = 300, std::chrono::seconds budget = std::chrono::seconds(4)) {
  std::mt19937 gen(12345);
  std::uniform_int_distribution<long> pick(0, std::max<long>(span.count(), 50));
  std::set<std::string> seen;
  const auto start = Clock::now();
  for (int i = 0; i < trials && Clock::now() - start < budget; ++i) {
    prepare();
    // a few kills at once, the rest spread over the span
    const auto delay = std::chrono::microseconds(i % 10 == 0 ? 0 : pick(gen));
    RunChild(body, delay);
    const std::string state = check();
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "after a kill " << delay.count() << " us into trial " << i;
      return;
    }
    seen.insert(state);
  }
  EXPECT_GE(seen.size(), 2u) << "every kill came at the same point";
}

// Temporary files a killed write left beside `name` in the current directory.
std::vector<std::string> Leftovers(const std::string& dir, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string f = e.path().filename().string();
    if (f != name && f.rfind(name, 0) == 0) out.push_back(f);
  }
  return out;
}

std::string Quoted(const std::vector<std::string>& records) {
  std::string text;
  for (const auto& r : records) text += "\"" + r + "\"\r\n";
  return text;
}

class CrashSafety : public ::testing::Test {
 protected:
  void SetUp() override { backend = testing::InstallRecordingBackend(); }
  void TearDown() override { con.clock().SetLocalTimeSource({}); }
  testing::TempCwd cwd;
  std::shared_ptr<testing::RecordingBackend> backend;
  RunState rs;
};

TEST_F(CrashSafety, HistoryIsTheOldOrANewOneWhereverTheWriteIsKilled) {
  testing::FixDate(2026, 3, 10);
  rs.rotation.highestSet = 2;
  rs.MaxHighestSet = 6;
  rs.WindowTop = 5;
  const std::string old = Quoted(
      {"03-01-2026*", "02-28-2026X", kNeverUsed, kNeverUsed, kNeverUsed, kNeverUsed, kNeverUsed, kNeverUsed});
  WriteFileText(kHistoryFile, old);
  testing::ReadHistoryInto(rs);

  // The two texts the child alternates between: sets 1 and 2 made today.
  std::vector<std::string> written;
  for (int set : {0, 1}) {
    rs.rotation.currentSet = set;
    testing::WriteHistoryOf(rs, con.clock());
    written.push_back(ReadFileText(kHistoryFile));
  }
  ASSERT_NE(written[0], written[1]);

  auto prepare = [&] { WriteFileText(kHistoryFile, old); };
  auto once = [this] {
    rs.rotation.currentSet = 0;
    testing::WriteHistoryOf(rs, con.clock());
  };
  auto loop = [this] {
    for (int i = 0;; ++i) {
      rs.rotation.currentSet = i % 2;
      testing::WriteHistoryOf(rs, con.clock());
    }
  };
  prepare();
  const auto one = TimeOf(once);
  auto check = [&]() -> std::string {
    std::string now = ReadFileText(kHistoryFile);
    if (now == old) return "old";
    if (now == written[0] || now == written[1]) return "new";
    ADD_FAILURE() << "torn history: [" << now << "]";
    return "";
  };
  KillAtManyPoints(prepare, loop, one * 4, check);

  // What the killed writes left behind does not stand in for the history:
  // the next start reads the real file and writes over it as usual.
  const std::string last = ReadFileText(kHistoryFile);
  testing::ReadHistoryInto(rs);
  std::string records;
  for (const auto& r : rs.History) records += "\"" + r + "\"\r\n";
  EXPECT_EQ(records, last);
  rs.rotation.currentSet = 2;
  testing::WriteHistoryOf(rs, con.clock());
  EXPECT_EQ(ReadFileText(kHistoryFile).find("\"03-10-2026", 30), 30u) << ReadFileText(kHistoryFile);
}

TEST_F(CrashSafety, ExecutableIsTheOldOrThePatchedOneWhereverTheSaveIsKilled) {
  const char* path = std::getenv("PATH");
  const std::string oldPath = path ? path : "";
  fs::create_directory("emptybin");
  ::setenv("PATH", (cwd.dir() + "/emptybin").c_str(), 1);
  ReadConfiguration(rs);

  // A program with the block in the middle.
  std::mt19937 gen(7);
  std::string junk(1 << 18, '\0');
  for (char& c : junk) c = static_cast<char>(128 + gen() % 128);
  std::string block = std::string("~zob") + "Cfg~";
  for (int i = 0; i < 15; ++i) block += "$%";
  auto program = [&](const std::string& values) {
    return junk.substr(0, 150000) + block + values + junk.substr(150000);
  };
  const std::string old = program("61901");
  const std::set<std::string> patched = {program("21901"), program("31901")};

  const RunState start = rs;
  auto prepare = [&] {
    WriteFileText("zob", old);
    ::chmod("zob", 0751);
    rs = start;
  };
  auto once = [this] {
    rs.rotation.highestSet = 2;
    (void)WriteConfiguration(rs, {});
  };
  auto loop = [this] {
    for (int i = 0;; ++i) {
      rs.rotation.highestSet = 2 + i % 2;
      (void)WriteConfiguration(rs, {});
    }
  };
  prepare();
  const auto one = TimeOf(once);
  ASSERT_EQ(ReadFileText("zob"), program("21901"));
  auto check = [&]() -> std::string {
    struct stat st {};
    if (::stat("zob", &st) != 0) {
      ADD_FAILURE() << "the program is gone";
      return "";
    }
    EXPECT_EQ(st.st_mode & 07777, 0751u) << "the program lost its permissions";
    std::string now = ReadFileText("zob");
    if (now == old) return "old";
    if (patched.count(now)) return "new";
    ADD_FAILURE() << "torn program: " << now.size() << " bytes";
    return "";
  };
  KillAtManyPoints(prepare, loop, one * 4, check, 200);

  // A copy left half-written beside the program is not taken for it.
  prepare();
  EXPECT_EQ(FindOnPath("zob"), cwd.dir() + "/");
  rs.rotation.highestSet = 3;
  (void)WriteConfiguration(rs, {});
  EXPECT_EQ(ReadFileText("zob"), program("31901"));
  ::setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(CrashSafety, SkipListIsNeverLostWhereverTheJoinIsKilled) {
  rs.SkipListName = ":\\SkipList.txt";
  for (const char* d : {"c", "d"}) fs::create_directories(d);
  rs.Drives.dirs['C'] = cwd.dir() + "/c";
  rs.Drives.dirs['D'] = cwd.dir() + "/d";

  const std::string onC(20000, 'c');
  const std::string onD = "D:\\open.db\r\nD:\\mail.box\r\n";
  auto prepare = [&] {
    WriteFileText("c/SkipList.txt", onC);
    WriteFileText("d/SkipList.txt", onD);
  };
  auto join = [this] { CollectSkipList(con, rs.Drives, rs.SkipListName, "D"); };
  prepare();
  const auto one = TimeOf(join);
  ASSERT_EQ(ReadFileText("c/SkipList.txt"), onC + onD);
  ASSERT_FALSE(fs::exists("d/SkipList.txt"));
  auto check = [&]() -> std::string {
    const bool drive = fs::exists("d/SkipList.txt");
    if (drive) {
      EXPECT_EQ(ReadFileText("d/SkipList.txt"), onD);
    }
    std::string now = ReadFileText("c/SkipList.txt");
    if (now == onC) {
      // the drive's list may only go once it is safely on C
      EXPECT_TRUE(drive) << "the drive's list went before it was joined";
      return "old";
    }
    if (now == onC + onD) return drive ? "joined" : "done";
    ADD_FAILURE() << "torn joined list: " << now.size() << " bytes";
    return "";
  };
  KillAtManyPoints(prepare, join, one * 2, check);
  EXPECT_TRUE(Leftovers(cwd.dir() + "/d", "SkipList.txt").empty());

  // With leftovers of killed joins on C, the next join reads and writes
  // the real list only.
  prepare();
  CollectSkipList(con, rs.Drives, rs.SkipListName, "D");
  EXPECT_EQ(ReadFileText("c/SkipList.txt"), onC + onD);
}

}  // namespace
}  // namespace zob
