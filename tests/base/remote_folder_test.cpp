/*
 * Covers the path from an ssh address to the command that reaches it: the address is parsed into
 * user, host, port and path, words are quoted into one line for the far shell, and SshCommand puts
 * both into an argument list. SshReason works the other way, turning what ssh printed into one
 * line for the user. Nothing connects to another machine, but the quoting is tried on a real local
 * shell.
 */
#include "base/remote_folder.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace zob {
namespace {

// A port of 0 means that the address named none. When ok is false the remaining fields are not
// compared.
struct UrlCase {
  const char* text;
  bool ok;
  const char* user;
  const char* host;
  int port;
  const char* path;
};

TEST(RemoteFolderParse, UrlsAndWhatIsRefused) {
  // Ports outside 1 to 65535, empty ones and ones with trailing letters are refused. Brackets
  // around an IPv6 host are taken off. Blanks and quotes in a path are kept, since quoting deals
  // with them later, but a newline is refused.
  const UrlCase cases[] = {
      {"ssh://host/srv/data", true, "", "host", 0, "/srv/data"},
      {"ssh://me@host:2222/srv/data/", true, "me", "host", 2222, "/srv/data"},
      {"ssh://host/", true, "", "host", 0, "/"},
      {"ssh://[::1]:22/x", true, "", "::1", 22, "/x"},
      {"ssh://host/with blank/and 'quote'", true, "", "host", 0, "/with blank/and 'quote'"},
      {"ssh://host", false, "", "", 0, ""},                  // no path
      {"ssh:///srv", false, "", "", 0, ""},                  // no host
      {"ssh://-oProxyCommand=x/srv", false, "", "", 0, ""},  // an option of ssh, not a host
      {"ssh://-l@host/srv", false, "", "", 0, ""},           // nor a user
      {"ssh://host:0/srv", false, "", "", 0, ""},
      {"ssh://host:70000/srv", false, "", "", 0, ""},
      {"ssh://host:/srv", false, "", "", 0, ""},
      {"ssh://host:22x/srv", false, "", "", 0, ""},
      {"ssh://ho st/srv", false, "", "", 0, ""},
      {"ssh://host%h/srv", false, "", "", 0, ""},
      {"ssh://host/a\nb", false, "", "", 0, ""},
      {"/srv/data", false, "", "", 0, ""},
      {"sftp://host/srv", false, "", "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto f = ParseRemoteFolder(c.text);
    ASSERT_EQ(f.has_value(), c.ok);
    if (!f) continue;
    EXPECT_EQ(f->user, c.user);
    EXPECT_EQ(f->host, c.host);
    EXPECT_EQ(f->port, c.port);
    EXPECT_EQ(f->path, c.path);
    // Writing the address out and parsing it again must give the same path. For "::1" this needs
    // the brackets back, or the port could not be told from the host.
    EXPECT_EQ(ParseRemoteFolder(RemoteUrl(*f))->path, f->path);
  }
}

// What a POSIX shell makes of the line: its words, one a line, read back.
std::vector<std::string> WordsTheShellSees(const std::string& line) {
  // printf repeats its format for each argument, so every word ends in a NUL. No argument can
  // contain one, whereas a newline would be ambiguous: one of the tested words holds a newline.
  const std::string script = "printf '%s\\0' " + line;
  // popen runs a shell of its own, so the script is quoted once more to reach the inner sh
  // unchanged. The inner one then splits the line under test.
  std::string cmd = "sh -c " + ShellQuote(script);
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = ::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  std::vector<std::string> words;
  size_t start = 0;
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i] == '\0') {
      // Two NULs in a row give an empty word, so an empty argument is kept and counted.
      words.push_back(out.substr(start, i - start));
      start = i + 1;
    }
  return words;
}

TEST(ShellLine, TheFarShellReadsBackExactlyTheWords) {
  const std::vector<std::string> words = {"tar",
                                          "-C",
                                          "/srv/with blank",
                                          "it's",
                                          "a\"b",
                                          "$HOME",
                                          "`id`",
                                          "$(id)",
                                          "; rm -rf /",
                                          "a\\b",
                                          "*",
                                          "?",
                                          "~",
                                          "new\nline",
                                          "tab\there",
                                          "",
                                          "--exclude=./x y",
                                          "!bang",
                                          "#hash",
                                          "a&b|c>d<e",
                                          "\xc3\xa9t\xc3\xa9"};
  // Comparing the whole list also catches a word that was split in two, expanded or lost.
  EXPECT_EQ(WordsTheShellSees(ShellLine(words)), words);
}

TEST(ShellLine, PlainWordsStayAsTheyAre) {
  EXPECT_EQ(ShellQuote("--listed-incremental=/tmp/x.snar"), "--listed-incremental=/tmp/x.snar");
  // Without the quotes an empty word would vanish from the line and the words after it would move
  // up.
  EXPECT_EQ(ShellQuote(""), "''");
  // Nothing can be escaped inside single quotes, so the quote is closed after "it", a backslashed
  // quote is added, and a new pair opens for the "s".
  EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
}

TEST(SshReason, TheLastLineAndAChangedHostKeySaidFirst) {
  EXPECT_EQ(SshReason("ssh: connect to host 127.0.0.1 port 1: Connection refused\r\n"),
            "ssh: connect to host 127.0.0.1 port 1: Connection refused");
  // Blank lines at the end are passed over, and the earlier warning is dropped.
  EXPECT_EQ(SshReason("Warning: something\nme@host: Permission denied (publickey).\n\n"),
            "me@host: Permission denied (publickey).");
  const std::string changed =
      "@@@@@@@@\n@    WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!     @\n@@@@@@@@\n"
      "Offending ED25519 key in /root/.ssh/known_hosts:3\nHost key verification failed.\n";
  // The last line alone would only say that verification failed, so the change of key is put first
  // and that line follows in brackets.
  EXPECT_EQ(
      SshReason(changed),
      "the host key has changed, and a key known_hosts does not hold is never taken (Host key verification "
      "failed.)");
  // The escape byte becomes a question mark, so text from ssh cannot clear the screen or move the
  // cursor.
  EXPECT_EQ(SshReason("a \x1b[2Jline\n"), "a ?[2Jline");
  EXPECT_EQ(SshReason(""), "");
}

TEST(SshCommand, NoQuestionsNoNewHostKeysAndTheLineAsOneArgument) {
  ::setenv("ZOB_SSH_CONFIG", "/etc/zob/ssh config", 1);
  RemoteFolder f{"me", "host", 2222, "/srv"};
  auto v = SshCommand(f, {"-S", "/run/ctl"}, {"tar", "-C", "/srv dir"});
  ::unsetenv("ZOB_SSH_CONFIG");
  // BatchMode stops ssh from asking for a password, and strict checking makes it refuse an unknown
  // host key instead of asking. The caller's own options come before "--", which ends the options,
  // so the host is never read as one. The command is a single argument, already quoted, because
  // the far shell splits it again. The path after -F keeps its blank unquoted, as each list entry
  // is one argument.
  const std::vector<std::string> want = {"ssh",
                                         "-F",
                                         "/etc/zob/ssh config",
                                         "-o",
                                         "BatchMode=yes",
                                         "-o",
                                         "StrictHostKeyChecking=yes",
                                         "-l",
                                         "me",
                                         "-p",
                                         "2222",
                                         "-S",
                                         "/run/ctl",
                                         "--",
                                         "host",
                                         "tar -C '/srv dir'"};
  EXPECT_EQ(v, want);
}

}  // namespace
}  // namespace zob
