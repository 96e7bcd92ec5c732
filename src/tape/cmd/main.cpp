#include <string>
#include <vector>

#include "tape/cmd/app.h"
#include "tape/io/process.h"

int main(int argc, char** argv) {
  zobtape::MakeFilesPrivate();
  std::vector<std::string> args(argv + 1, argv + argc);
  return zobtape::Main(args);
}
