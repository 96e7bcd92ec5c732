/*
 * Splits the arguments of an unattended run into options and a tail of other words joined by
 * single blanks. ParseUnattendedArgs walks the words once and takes its options out wherever they
 * stand, with ParseDuration checking the time limit. The first bad word ends the walk with an
 * error and no options.
 */
#include "model/unattended_options.h"

#include <cctype>

namespace zob {

std::optional<double> ParseDuration(const std::string& text) {
  size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  if (digits == 0 || digits > 9) return std::nullopt;
  const double value = std::stod(text.substr(0, digits));
  const std::string unit = text.substr(digits);
  double scale = 0;
  if (unit.empty() || unit == "s")
    scale = 1;
  else if (unit == "m")
    scale = 60;
  else if (unit == "h")
    scale = 3600;
  else if (unit == "d")
    scale = 86400;
  // A scale still at 0 means an unknown unit, so "10x" fails here, as "0m" does; "90m" gives 90 *
  // 60 = 5400.
  if (scale == 0 || value == 0) return std::nullopt;
  return value * scale;
}

UnattendedArgs ParseUnattendedArgs(const std::vector<std::string>& args) {
  UnattendedArgs result;
  UnattendedOptions o;
  size_t i = 0;
  // The value of an option given as "--name VALUE" or "--name=VALUE".
  auto value = [&](const std::string& name, std::string& out) -> bool {
    const std::string& a = args[i];
    if (a == name) {
      if (i + 1 >= args.size()) return false;
      // Moving i on uses up the value word, so the main loop does not put it in the tail.
      out = args[++i];
      return true;
    }
    // The callers have matched "name=" by now, so the one character skipped after the name is the
    // equals sign.
    out = a.substr(name.size() + 1);
    return true;
  };
  // The options may come anywhere; the other words are the tail, in order.
  auto addToTail = [&](const std::string& word) {
    if (!o.tail.empty()) o.tail += ' ';
    o.tail += word;
  };
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string v;
    if (a == "--") {
      // After "--" even words that begin with dashes go to the tail.
      for (++i; i < args.size(); ++i) addToTail(args[i]);
      break;
    }
    if (a == "--timeout" || a.starts_with("--timeout=")) {
      if (!value("--timeout", v)) return {std::nullopt, "--timeout needs a duration"};
      auto d = ParseDuration(v);
      if (!d) return {std::nullopt, "not a duration for --timeout: " + v + " (for example 90s, 30m, 6h)"};
      o.timeLimit = *d;
    } else if (a == "--log" || a.starts_with("--log=")) {
      if (!value("--log", v) || v.empty()) return {std::nullopt, "--log needs a file name"};
      o.logFile = v;
    } else if (a.starts_with("--")) {
      return {std::nullopt, "unknown option: " + a};
    } else {
      addToTail(a);
    }
  }
  result.options = o;
  return result;
}

}  // namespace zob
