// Small routines that several parts share: day numbers of dates, the larger and smaller of two integers, the
// search along PATH and the clean-up of a command-line argument.
#include "base/small_utils.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/atomic_file.h"

namespace zob {
namespace {

// A decimal number as the start of text gives it: leading blanks skipped, a
// sign, digits and a fraction; reading stops where the number cannot go on;
// no digits give 0. Rounded to the nearest whole number, halves to even.
int NumberValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  double v = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    v = v * 10 + (text[i++] - '0');
    if (v > 1e9) break;
  }
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      v += (text[i] - '0') * scale;
      scale /= 10;
    }
  }
  return static_cast<int>(std::nearbyint(negative ? -v : v));
}

std::string_view Mid(std::string_view s, size_t from, size_t len) {
  if (from >= s.size()) return {};
  return s.substr(from, len);
}

std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::string CurrentDirectory() {
  std::vector<char> buf(4096);
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) return buf.data();
    if (errno != ERANGE || buf.size() > (1u << 20)) return ".";
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

int MaxInt(int a, int b) { return a > b ? a : b; }
int MinInt(int a, int b) { return a < b ? a : b; }

int DaysInMonth(int month, int n) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    case 2: return n % 4 == 0 ? 29 : 28;
    default: return 31;
  }
}

int DateToDays(std::string_view date) {
  const int month = NumberValue(Mid(date, 0, 2));
  const int day = NumberValue(Mid(date, 3, 2));
  const int year = NumberValue(date.size() >= 4 ? date.substr(date.size() - 4) : date);
  const int n = MinInt(MaxInt(year, 1992), 2078) - 1992;
  int days = static_cast<int>(std::nearbyint(n * 365.25));
  for (int m = 1; m < month; ++m) days += DaysInMonth(m, n);
  return days + day;
}

std::string FindOnPath(const std::string& fileName) {
  const std::string here = WithSlash(CurrentDirectory());
  std::string candidate = here;
  const char* path = std::getenv("PATH");
  std::string rest = path != nullptr ? path : "";
  for (;;) {
    if (FileExists(candidate + fileName)) return candidate;
    if (rest.empty()) return {};
    const size_t sep = rest.find(':');
    std::string entry = rest.substr(0, sep);
    rest = sep == std::string::npos ? std::string() : rest.substr(sep + 1);
    // An empty entry is the current directory, as the shell takes it.
    candidate = entry.empty() ? here : WithSlash(std::move(entry));
  }
}

std::string TrimCommandArg(std::string text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  if (!text.empty() && static_cast<unsigned char>(text.back()) == 255) text.back() = '\0';
  return text;
}

}  // namespace zob
