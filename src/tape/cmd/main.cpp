#include <string>
#include <vector>

#include "tape/cmd/app.h"
#include "tape/io/process.h"
#include "tape/io/tar_args.h"

#include <cstdlib>

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Started by tar as the remote shell of a tape of another machine.
  if (const char* rsh = std::getenv(zobtape::kRemoteShellVariable); rsh && *rsh)
    return zobtape::RemoteShellMain(args);
  zobtape::MakeFilesPrivate();
  return zobtape::Main(args);
}
