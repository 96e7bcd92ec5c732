#include "base/remote_folder.h"

#include <cstdlib>

namespace zob {
namespace {

constexpr std::string_view kScheme = "ssh://";

// The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be negative
// and count as controls.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// A host or user ssh reads as such: not empty, not an option, and nothing
// that a config's tokens (%h and the like) or a shell could take apart.
bool PlainName(std::string_view s) {
  if (s.empty() || s.front() == '-') return false;
  for (char c : s)
    if (IsControl(c) || c == ' ' || c == '/' || c == '@' || c == '%' || c == '\'' || c == '"' || c == '\\')
      return false;
  return true;
}

std::optional<int> ParsePort(std::string_view s) {
  // Five digits at most keep the sum far from overflow; the range is checked after the loop.
  if (s.empty() || s.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

bool SafeInWord(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
         c == '_' || c == '-' || c == '+' || c == ',' || c == ':' || c == '=' || c == '@';
}

}  // namespace

bool IsRemoteUrl(std::string_view text) { return text.starts_with(kScheme); }

std::optional<RemoteFolder> ParseRemoteFolder(std::string_view text) {
  if (!IsRemoteUrl(text)) return std::nullopt;
  text.remove_prefix(kScheme.size());
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view authority = text.substr(0, slash);
  std::string_view path = text.substr(slash);
  RemoteFolder f;
  // Split at the last @; an earlier one stays in the user, where PlainName refuses it.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    f.user = std::string(authority.substr(0, at));
    if (!PlainName(f.user)) return std::nullopt;
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority, port;
  if (authority.starts_with('[')) {  // [::1]:2222
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
      if (port.empty()) return std::nullopt;
    }
  } else if (const size_t colon = authority.find(':'); colon != std::string_view::npos) {
    // An IPv6 address needs brackets: a bare "::1" splits at its first colon, leaves an empty host
    // and is refused below.
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (port.empty()) return std::nullopt;
  }
  if (!PlainName(host) || host.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  f.host = std::string(host);
  if (!port.empty()) {
    auto p = ParsePort(port);
    if (!p) return std::nullopt;
    f.port = *p;
  }
  // Both would get through ShellQuote unchanged, but an argument ends at a NUL, and the command is
  // meant to be one line.
  for (char c : path)
    if (c == '\0' || c == '\n') return std::nullopt;
  f.path = std::string(path);
  while (f.path.size() > 1 && f.path.back() == '/') f.path.pop_back();
  return f;
}

std::string RemoteUrl(const RemoteFolder& f) {
  // A colon in the host means an IPv6 address, and without its brackets ParseRemoteFolder could
  // not read the URL back.
  std::string host = f.host.find(':') != std::string::npos ? "[" + f.host + "]" : f.host;
  return std::string(kScheme) + (f.user.empty() ? "" : f.user + "@") + host +
         (f.port ? ":" + std::to_string(f.port) : "") + f.path;
}

std::string Destination(const RemoteFolder& f) { return f.user.empty() ? f.host : f.user + "@" + f.host; }

std::string ShellQuote(std::string_view word) {
  // An empty word is not plain: it becomes '' so that the far shell still counts it as an
  // argument.
  bool plain = !word.empty();
  for (char c : word) plain = plain && SafeInWord(c);
  if (plain) return std::string(word);
  std::string out = "'";
  // No escape works inside single quotes, so a quote closes them, adds \' and opens them again:
  // it's becomes 'it'\''s'.
  for (char c : word) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string ShellLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& a : argv) {
    if (!line.empty()) line += ' ';
    line += ShellQuote(a);
  }
  return line;
}

std::string SshReason(std::string_view err) {
  std::string_view last;
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    if (end == std::string_view::npos) end = err.size();
    std::string_view line = err.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (!line.empty()) last = line;
    start = end + 1;
  }
  std::string out;
  // The text comes from outside and may be shown on a terminal, so control characters become
  // question marks.
  for (char c : last) out += IsControl(c) ? '?' : c;
  if (err.find("REMOTE HOST IDENTIFICATION HAS CHANGED") != std::string_view::npos)
    out = "the host key has changed, and a key known_hosts does not hold is never taken (" + out + ")";
  return out;
}

std::vector<std::string> SshBase(const RemoteFolder& f) {
  std::vector<std::string> v = {"ssh"};
  if (const char* config = std::getenv("ZOB_SSH_CONFIG"); config && *config)
    v.insert(v.end(), {"-F", config});
  // ssh keeps the first value it gets for an option, so these two stand before the caller's
  // options and the config file cannot override them.
  v.insert(v.end(), {"-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=yes"});
  if (!f.user.empty()) v.insert(v.end(), {"-l", f.user});
  if (f.port) v.insert(v.end(), {"-p", std::to_string(f.port)});
  return v;
}

std::vector<std::string> SshCommand(const RemoteFolder& f, const std::vector<std::string>& options,
                                    const std::vector<std::string>& remoteArgv) {
  std::vector<std::string> v = SshBase(f);
  v.insert(v.end(), options.begin(), options.end());
  // Ends ssh's options, so the host after it is read as the destination.
  v.push_back("--");
  v.push_back(f.host);
  v.push_back(ShellLine(remoteArgv));
  return v;
}

}  // namespace zob
