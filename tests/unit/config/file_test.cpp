/*
 * Tests the configuration file's Path, Load and Save against a real temporary home directory.
 * Loading accepts missing, empty and partial files but rejects wrong shapes, reporting the path
 * and keeping a cause. Saving writes keys in a fixed order and quotes texts that YAML would
 * misread, and each saved File loads back equal. ConfigFileTest makes a fresh directory with
 * mkdtemp for each test and removes it afterwards. The permission test forks children that drop to
 * uid and gid 65534 to check modes, ownership and error kinds.
 */
#include "config/file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "core/strings.h"

namespace tarn::config {
namespace {

namespace fs = std::filesystem;

// The uid and gid that runAsNobody's child switches to, and that files are chowned to.
constexpr uid_t kNobody = 65534;

// Reads the file whole and in binary, so exact bytes, newlines included, can be compared.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates any missing parent directories first, so the configuration path can be written in a
// fresh home.
void writeText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Masks with 07777 to keep the permission and special bits and drop the file type, so results
// compare directly with values such as 0600.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A fresh home directory for each test, and the configuration file's path in it.
class ConfigFileTest : public ::testing::Test {
 protected:
  // mkdtemp fills the XXXXXX in place, so the array then holds the directory's name.
  void SetUp() override {
    char pattern[] = "/tmp/tarn-config-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    // Matches what Path(home_) is expected to return.
    path_ = home_ + "/.config/tarn/config.yaml";
  }
  void TearDown() override {
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(home_, ec);
  }

  // Runs fn in a child process as uid/gid 65534 and returns what it reports; "exit N" when the
  // child did not finish normally.
  static std::string runAsNobody(const std::function<std::string()>& fn) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    // In the child: supplementary groups are dropped and then the gid, both while still root; once
    // setuid succeeds they could no longer be changed. Failing to drop gives exit 3.
    if (pid == 0) {
      close(fds[0]);
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
      std::string out = fn();
      ssize_t written = write(fds[1], out.data(), out.size());
      // _exit skips the parent's atexit handlers and stdio flushing. A short write exits 4, so
      // partial text is never taken as the answer.
      _exit(written == static_cast<ssize_t>(out.size()) ? 0 : 4);
    }
    // The parent closes its write end so that read reaches end-of-file once the child is done.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A failed or abnormal child comes back as "exit N", with N set to -1 when it did not exit
    // normally. For example, a failed setuid shows as "exit 3" in the assertion.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return "exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return out;
  }

  // The per-test temporary directory standing in for the home directory.
  std::string home_;
  std::string path_;
};

// A profile with only the fields that set fills in.
Profile make(const std::function<void(Profile&)>& set) {
  Profile p;
  set(p);
  return p;
}

// A profile with host, token, user, insecure, refresh token and a UTC expiry, but no device
// fields.
Profile office() {
  Profile p;
  p.Host = "https://192.168.1.30";
  p.Token = "tok-1";
  p.Username = "admin";
  p.Insecure = true;
  p.RefreshToken = "ref-1";
  p.TokenExpiresAt = *ParseRFC3339("2026-09-08T08:01:10Z");
  return p;
}

// Path appends ".config/tarn/config.yaml" to the home after collapsing trailing slashes. "/"
// yields a path directly under the root, and an empty home yields "", which Load and Save treat as
// having no home.
TEST_F(ConfigFileTest, PathComesFromHomeOnly) {
  EXPECT_EQ(Path(home_), path_);
  struct Case {
    const char* home;
    const char* want;
  } cases[] = {
      {"/home/u", "/home/u/.config/tarn/config.yaml"},
      {"/home/u/", "/home/u/.config/tarn/config.yaml"},
      {"/home/u//", "/home/u/.config/tarn/config.yaml"},
      {"/", "/.config/tarn/config.yaml"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Path(c.home), c.want) << c.home;
}

TEST_F(ConfigFileTest, LoadsEmptyConfigurationsAndRecords) {
  Profile full = office();
  full.DeviceHash = "4f1c";
  full.DeviceName = "nas";
  full.DeviceModel = "T4";
  // full replaces office's expiry with the one written in the file, including its +02:00 offset
  // and half second.
  full.TokenExpiresAt = *ParseRFC3339("2026-09-08T10:01:10.5+02:00");
  // Missing, empty and comment-only files load as an empty File. A missing or null profiles key
  // gives no profiles, and a null profile gives a default Profile. Unknown keys at both levels are
  // ignored, and quoted or numeric scalars are read as texts.
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nullopt: no file
    File want;
  } cases[] = {
      {"no file", std::nullopt, {}},
      {"zero bytes", "", {}},
      {"only comments", "# nothing here\n\n", {}},
      {"no profiles key", "current: office\n", {"office", {}}},
      {"null profiles", "profiles:\n", {}},
      {"null profile", "profiles:\n  bare:\n", {"", {{"bare", Profile{}}}}},
      {"all fields, unknown keys ignored",
       "current: office\n"
       "extra: [1, 2]\n"
       "profiles:\n"
       "  office:\n"
       "    host: https://192.168.1.30\n"
       "    token: tok-1\n"
       "    username: admin\n"
       "    insecure: true\n"
       "    device_hash: 4f1c\n"
       "    device_name: nas\n"
       "    device_model: T4\n"
       "    refresh_token: ref-1\n"
       "    token_expires_at: 2026-09-08T10:01:10.5+02:00\n"
       "    color: blue\n",
       {"office", {{"office", full}}}},
      {"quoted and numeric texts",
       "current: \"42\"\nprofiles:\n  \"7\":\n    username: 123\n",
       {"42", {{"7", make([](Profile& p) { p.Username = "123"; })}}}},
  };
  for (const auto& c : cases) {
    // The whole .config tree is removed, so the "no file" case cannot see a file left behind by
    // the previous case.
    fs::remove_all(home_ + "/.config");
    if (c.content) writeText(path_, *c.content);
    auto file = Load(path_);
    ASSERT_TRUE(file) << c.name << ": " << file.error().message();
    EXPECT_EQ(*file, c.want) << c.name;
    if (file->Profiles.contains("office")) {
      // Times compare by instant; the offset as written must survive too.
      EXPECT_EQ(FormatRFC3339(file->Profiles.at("office").TokenExpiresAt),
                "2026-09-08T10:01:10.5+02:00");
    }
  }
}

// Each failure message starts "parsing <path>: yaml: " and contains the case's reason. The error
// keeps a cause, and loading leaves the file's bytes unchanged. The nesting cases check that very
// deep input ends in an error.
TEST_F(ConfigFileTest, MalformedContentFailsWithThePath) {
  struct Case {
    const char* name;
    std::string content;
    const char* reason;  // part of the message after "parsing <path>: "
  } cases[] = {
      {"list instead of mapping", "- a\n- b\n", "the configuration must be a mapping"},
      {"scalar document", "hello\n", "the configuration must be a mapping"},
      {"profiles as list", "profiles:\n  - a\n", "profiles must be a mapping"},
      {"current as list", "current: [a]\n", "current must be a text"},
      {"profile as text", "profiles:\n  a: b\n", "profile a must be a mapping"},
      {"host as mapping", "profiles:\n  a:\n    host: {x: 1}\n",
       "host of profile a must be a text"},
      {"insecure not a boolean", "profiles:\n  a:\n    insecure: maybe\n",
       "insecure of profile a must be true or false"},
      {"bad expiry", "profiles:\n  a:\n    token_expires_at: tomorrow\n",
       "token_expires_at of profile a"},
      {"syntax error", "current: [a\nprofiles: x\n", "yaml: line"},
      // yaml-cpp's own nesting limit, which keeps its recursive parser off the end of the stack.
      {"deep flow nesting", "current: " + std::string(100000, '['),
       "yaml: line 1: nested too deeply"},
      {"deep mapping nesting", "profiles:\n  a:\n    host: " + std::string(300000, '{') + "\n",
       "nested too deeply"},
  };
  for (const auto& c : cases) {
    writeText(path_, c.content);
    auto file = Load(path_);
    ASSERT_FALSE(file) << c.name;
    const std::string& msg = file.error().message();
    EXPECT_TRUE(msg.starts_with("parsing " + path_ + ": yaml: ")) << c.name << ": " << msg;
    EXPECT_NE(msg.find(c.reason), std::string::npos) << c.name << ": " << msg;
    ASSERT_NE(file.error().Cause(), nullptr) << c.name;
    EXPECT_EQ(readText(path_), c.content) << c.name;
  }
}

// Keys are indented by four spaces and written in a fixed field order. host is written even when
// empty, while other empty or false fields are left out, and an empty File is written as "{}".
// Aliases are ordered with digit runs by value, so lab2 precedes lab10. Trailing zeros of a
// fraction are trimmed (.120 becomes .12) and the offset is kept.
TEST_F(ConfigFileTest, SavesKeysInFieldOrderWithOmissions) {
  Profile offset = make([](Profile& p) {
    p.Host = "http://h";
    p.TokenExpiresAt = *ParseRFC3339("2026-01-02T03:04:05.120+05:30");
  });
  struct Case {
    const char* name;
    File file;
    std::string want;
  } cases[] = {
      {"empty", {}, "{}\n"},
      {"current only", {"office", {}}, "current: office\n"},
      {"host only",
       {"", {{"a", make([](Profile& p) { p.Host = "http://192.168.1.20"; })}}},
       "profiles:\n    a:\n        host: http://192.168.1.20\n"},
      {"empty host kept",
       {"", {{"a", make([](Profile& p) { p.Username = "u"; })}}},
       "profiles:\n    a:\n        host: \"\"\n        username: u\n"},
      {"offset and fraction kept",
       {"", {{"a", offset}}},
       "profiles:\n    a:\n        host: http://h\n        token_expires_at: "
       "2026-01-02T03:04:05.12+05:30\n"},
      {"two profiles sorted by alias",
       {"office",
        {{"office", office()},
         {"local", make([](Profile& p) {
            p.Host = "http://127.0.0.1";
            p.DeviceHash = "4f1c";
          })},
         {"lab10", make([](Profile& p) { p.Host = "http://10"; })},
         {"lab2", make([](Profile& p) { p.Host = "http://2"; })}}},
       "current: office\n"
       "profiles:\n"
       "    lab2:\n"
       "        host: http://2\n"
       "    lab10:\n"
       "        host: http://10\n"
       "    local:\n"
       "        host: http://127.0.0.1\n"
       "        device_hash: 4f1c\n"
       "    office:\n"
       "        host: https://192.168.1.30\n"
       "        token: tok-1\n"
       "        username: admin\n"
       "        insecure: true\n"
       "        refresh_token: ref-1\n"
       "        token_expires_at: 2026-09-08T08:01:10Z\n"},
      {"texts that need quotes",
       {"yes", {{"true", make([](Profile& p) { p.Username = "a: b"; })}}},
       "current: \"yes\"\nprofiles:\n    \"true\":\n        host: \"\"\n        username: \"a: "
       "b\"\n"},
  };
  // Each saved file must also load back equal to the File it came from.
  for (const auto& c : cases) {
    ASSERT_TRUE(c.file.Save(path_)) << c.name;
    EXPECT_EQ(readText(path_), c.want) << c.name;
    auto back = Load(path_);
    ASSERT_TRUE(back) << c.name;
    EXPECT_EQ(*back, c.file) << c.name;
  }
}

// Aliases are written as -o yaml writes texts: quoted wherever a YAML 1.1 or 1.2 reader would
// take the plain form for a date, a boolean, a number or null, as a key and as "current" alike;
// only the expiry stays a plain timestamp. The file reads back to the same records.
TEST_F(ConfigFileTest, AliasesThatLookLikeOtherTypesAreQuoted) {
  // The aliases come from space-separated groups. Each one serves as current, as the profile key,
  // as username and as device_name at once.
  std::vector<std::string> aliases;
  for (const char* group : {
           "2026-12-15 2026-12-15T10:00:00Z",    // dates
           "yes no on off y n Y NO true False",  // booleans
           "~ null Null",                        // null
           "1 -7 1.5 1e3 0x1f 0o17 010 .inf",    // numbers
       }) {
    for (const auto& alias : Split(group, ' ')) aliases.push_back(alias);
  }
  for (const auto& alias : aliases) {
    File file;
    file.Current = alias;
    file.Profiles[alias] = make([&](Profile& p) {
      p.Host = "http://h";
      p.Username = alias;
      p.DeviceName = alias;
      p.TokenExpiresAt = *ParseRFC3339("2026-12-15T10:00:00Z");
    });
    // None of these aliases contains a quote or backslash, so the expected quoting is bare double
    // quotes around the text.
    const std::string quoted = "\"" + alias + "\"";
    ASSERT_TRUE(file.Save(path_)) << alias;
    EXPECT_EQ(readText(path_), "current: " + quoted +
                                   "\n"
                                   "profiles:\n"
                                   "    " +
                                   quoted +
                                   ":\n"
                                   "        host: http://h\n"
                                   "        username: " +
                                   quoted +
                                   "\n"
                                   "        device_name: " +
                                   quoted +
                                   "\n"
                                   "        token_expires_at: 2026-12-15T10:00:00Z\n")
        << alias;
    auto back = Load(path_);
    ASSERT_TRUE(back) << alias << ": " << back.error().message();
    EXPECT_EQ(*back, file) << alias;
  }
}

// Save writes only known fields, so a load and save round trip drops unrecognised keys at both
// levels.
TEST_F(ConfigFileTest, UnknownKeysAreGoneAfterSave) {
  writeText(path_, "profiles:\n  a:\n    host: http://h\n    nickname: x\nextra: 1\n");
  auto file = Load(path_);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->Save(path_));
  EXPECT_EQ(readText(path_), "profiles:\n    a:\n        host: http://h\n");
}

// Path("") is the empty path. Load reads it as an empty configuration, and Save refuses it with
// its own message.
TEST_F(ConfigFileTest, NoHomeLoadsEmptyAndCannotSave) {
  auto file = Load(Path(""));
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, File{});
  auto saved = File{}.Save(Path(""));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "could not determine home directory");
}

// Only a missing file counts as empty. A directory in its place fails with "read <path>:" followed
// by the system's text.
TEST_F(ConfigFileTest, ReadErrorsOtherThanMissingAreReturned) {
  fs::create_directories(path_);  // a directory where the file should be
  auto file = Load(path_);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().message(), "read " + path_ + ": Is a directory");
}

// Saving through a symlink replaces the target's content and keeps both the link and the target's
// 0640 mode. The target's directory ends with a single entry, so nothing temporary is left beside
// it.
TEST_F(ConfigFileTest, SaveWritesThroughASymlinkAndLeavesNoTemporaryFile) {
  std::string target = home_ + "/dotfiles/tarn.yaml";
  writeText(target, "current: old\n");
  chmod(target.c_str(), 0640);
  fs::create_directories(fs::path(path_).parent_path());
  fs::create_symlink(target, path_);
  ASSERT_TRUE((File{"new", {}}).Save(path_));
  EXPECT_TRUE(fs::is_symlink(path_));
  EXPECT_EQ(readText(target), "current: new\n");
  EXPECT_EQ(modeOf(target), 0640u);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(home_ + "/dotfiles")) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(ConfigFileTest, PermissionsAsAnUnprivilegedUser) {
  // Chowning files and switching to uid 65534 need root, so the test is skipped otherwise. The
  // home is handed to that user so it can create .config.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to uid 65534";
  ASSERT_EQ(chown(home_.c_str(), kNobody, kNobody), 0);

  // New directories 0700 and a new file 0600, whatever the umask allows.
  umask(022);
  const std::string path = path_;
  std::string out = runAsNobody([&] {
    auto r = File{"office", {{"office", office()}}}.Save(path);
    return r ? std::string("ok") : r.error().message();
  });
  ASSERT_EQ(out, "ok");
  EXPECT_EQ(modeOf(home_ + "/.config"), 0700u);
  EXPECT_EQ(modeOf(home_ + "/.config/tarn"), 0700u);
  EXPECT_EQ(modeOf(path_), 0600u);
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  // The new file belongs to the user that saved it.
  EXPECT_EQ(st.st_uid, kNobody);

  // An existing file keeps its bits.
  ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
  // Saving over an existing 0644 file leaves that mode alone.
  out = runAsNobody([&] {
    auto r = File{"lab", {}}.Save(path);
    return r ? std::string("ok") : r.error().message();
  });
  ASSERT_EQ(out, "ok");
  EXPECT_EQ(modeOf(path_), 0644u);
  EXPECT_EQ(readText(path_), "current: lab\n");

  // A file the user may not read: the system's error, unchanged.
  ASSERT_EQ(chown(path_.c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(path_.c_str(), 0600), 0);
  out = runAsNobody([&] {
    auto r = Load(path);
    if (r) return std::string("loaded");
    return std::string(r.error().IsPermission() ? "permission: " : "other: ") + r.error().message();
  });
  EXPECT_EQ(out, "permission: open " + path_ + ": Permission denied");

  // A directory the user may not write: Save fails and the old content survives whole.
  ASSERT_EQ(chown(path_.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown((home_ + "/.config/tarn").c_str(), 0, 0), 0);
  out = runAsNobody([&] {
    auto r = File{"other", {}}.Save(path);
    if (r) return std::string("saved");
    return std::string(r.error().IsPermission() ? "permission" : "other: " + r.error().message());
  });
  EXPECT_EQ(out, "permission");
  EXPECT_EQ(readText(path_), "current: lab\n");
  // The directory still holds only the configuration file, so the failed save left no other file
  // behind.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(home_ + "/.config/tarn"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace tarn::config
