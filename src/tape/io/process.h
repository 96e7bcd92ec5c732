// Child programs (tar, mt) started with an argument vector, never through a
// shell, in the C locale so that their messages can be read, in their own
// process group so that a key meant for zob-tape does not reach them.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "base/unique_fd.h"

namespace zobtape {

// Where a child's standard files go. The descriptors given are the child's
// ends of pipes (or files) the caller made: Child takes them over and closes
// its copies once the child has them, whether it started or not, so that
// the caller's ends see end of file when the child is done.
struct ChildIo {
  std::string stdoutFile;  // empty: stdout is a pipe read through OutFd()
  int stdinFd = -1;        // -1: /dev/null
  int fd3 = -1;            // -1: none; else the child's descriptor 3 (tar -f /dev/fd/3)
  // RunToEnd: past this many bytes of output (0: no limit) the child is
  // killed, as what a crafted cartridge makes it print would fill memory.
  size_t maxOutput = 0;
};

class Child {
 public:
  // stdout and stderr are pipes unless given as files. Throws TapeError
  // when the program cannot be started.
  explicit Child(const std::vector<std::string>& argv, const ChildIo& io = {});
  ~Child();  // kills a child that still runs
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  int OutFd() const { return out_.Get(); }  // -1 when closed or redirected
  int ErrFd() const { return err_.Get(); }
  // Read what is waiting (non-blocking); false once at end of file.
  bool ReadOut(std::string& into) { return ReadSome(out_, into); }
  bool ReadErr(std::string& into) { return ReadSome(err_, into); }
  void Kill();
  // The exit status (0 to 255), or 128 + signal.
  int Wait();

 private:
  void Launch(const std::vector<std::string>& argv, const ChildIo& io);
  static bool ReadSome(zob::UniqueFd& fd, std::string& into);
  pid_t pid_ = -1;
  zob::UniqueFd out_, err_;
  bool reaped_ = false;
  int status_ = -1;
};

struct Result {
  int status = -1;
  std::string out, err;
};
// Runs a program to its end and collects its output.
Result RunToEnd(const std::vector<std::string>& argv, const ChildIo& io = {});

// zob-tape's files are its user's alone: the umask becomes 077 (called at
// the start). tar restoring files into a folder gets the umask zob-tape was
// started with, so that what it restores has the modes any restore gives.
void MakeFilesPrivate();

// The environment of the child programs: ours with LC_ALL=C (and LANG,
// LANGUAGE dropped).
std::vector<std::string> ChildEnvironment();

}  // namespace zobtape
