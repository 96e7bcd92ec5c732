// Child programs (tar, mt) started with an argument vector, never through a
// shell, in the C locale so that their messages can be read, in their own
// process group so that a key meant for zob-tape does not reach them.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace zobtape {

class Child {
 public:
  // stdin is /dev/null; stdout and stderr are pipes unless given as files.
  // Throws TapeError when the program cannot be started.
  explicit Child(const std::vector<std::string>& argv, const std::string& stdoutFile = {});
  ~Child();  // kills a child that still runs
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  int OutFd() const { return out_; }  // -1 when closed or redirected
  int ErrFd() const { return err_; }
  // Read what is waiting (non-blocking); false once at end of file.
  bool ReadOut(std::string& into) { return ReadSome(out_, into); }
  bool ReadErr(std::string& into) { return ReadSome(err_, into); }
  void Kill();
  // The exit status (0 to 255), or 128 + signal.
  int Wait();

 private:
  static bool ReadSome(int& fd, std::string& into);
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  bool reaped_ = false;
  int status_ = -1;
};

struct Result {
  int status = -1;
  std::string out, err;
};
// Runs a program to its end and collects its output.
Result RunToEnd(const std::vector<std::string>& argv, const std::string& stdoutFile = {});

// The environment of the child programs: ours with LC_ALL=C (and LANG,
// LANGUAGE dropped).
std::vector<std::string> ChildEnvironment();

}  // namespace zobtape
