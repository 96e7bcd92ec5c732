// Small routines that several parts share.
#pragma once
#include <string>
#include <string_view>

namespace zob {

// Day number of an MM-DD-YYYY date; orders dates (0 for a text that is no date).
int DateToDays(std::string_view date);
int DaysInMonth(int month, int n);
int MaxInt(int a, int b);
int MinInt(int a, int b);
// The directory (ending in "/") in which fileName exists: the current
// directory first, then the entries of PATH; empty when found nowhere.
std::string FindOnPath(const std::string& fileName);
std::string TrimCommandArg(std::string text);

}  // namespace zob
