// The plain texts of zob --help and zob --version.
#pragma once
#include <string>

namespace zob {

std::string UsageText();
std::string VersionText();

}  // namespace zob
