/*
 * Tests two helpers: sanitizeAlias, which turns any text into a lowercase slug, and resolveAlias,
 * which picks a profile name for a host given the profiles already in a config file. resolveAlias
 * keeps an explicit alias unless it names a profile on another host and force is off. Otherwise it
 * derives a name from the device name, then the hash, then a fixed fallback, adding a numeric
 * suffix on a clash. A host on this machine is named local.
 */
#include "cmd/auth/alias.h"

#include <gtest/gtest.h>

namespace tarn::cmd::auth {
namespace {

TEST(SanitizeAlias, Cleaning) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"Living Room NAS", "living-room-nas"},
      {"  \tNAS-01 \n", "nas-01"},
      {"a__b..c", "a-b-c"},
      {"--edge--", "edge"},
      {"!!!", ""},
      {"Überraum", "berraum"},
      {"ÄÖÜ", ""},
      {"Büro 2", "b-ro-2"},
      // Capitals whose lower case is ASCII keep their letter.
      {"\u0130zmir \u212a2", "izmir-k2"},
      {"", ""},
      // 40 characters; after cleaning the 32nd byte is "-", which stays.
      {"abcdefghijklmnopqrstuvwxyz12345 789ABCDE", "abcdefghijklmnopqrstuvwxyz12345-"},
      {std::string(40, 'x'), std::string(32, 'x')},
  };
  // Each run of non-alphanumeric bytes, including every byte of a non-ASCII letter, becomes one
  // dash, and dashes at either end are trimmed: Büro 2 becomes b-ro-2.
  for (const auto& c : cases) EXPECT_EQ(sanitizeAlias(c.in), c.want) << c.in;
}

TEST(ResolveAlias, ExplicitDerivedAndThisMachine) {
  config::File file;
  file.Profiles["home"] = {.Host = "http://10.0.0.5"};
  file.Profiles["nas"] = {.Host = "http://10.0.0.7"};
  file.Profiles["nas-2"] = {.Host = "http://10.0.0.8"};
  file.Profiles["Mixed Case"] = {.Host = "http://10.0.0.9"};
  identity::Info nas{.DeviceName = "NAS", .Hash = "abc123"};
  struct Case {
    std::string label, alias, host, host_name;
    identity::Info info;
    bool force;
    std::string want, error;
  } cases[] = {
      {"explicit, new", "Work Box", "http://10.0.0.1", "10.0.0.1", nas, false, "Work Box"},
      {"explicit, same host", "home", "http://10.0.0.5", "10.0.0.5", nas, false, "home"},
      {"explicit, other host", "home", "http://10.0.0.6", "10.0.0.6", nas, false, "",
       "profile \"home\" already points to http://10.0.0.5; pass --force to overwrite"},
      {"explicit, other host, forced", "home", "http://10.0.0.6", "10.0.0.6", nas, true, "home"},
      {"derived, same host reused", "", "http://10.0.0.7", "10.0.0.7", nas, false, "nas"},
      {"derived, next free suffix", "", "http://10.0.0.1", "10.0.0.1", nas, false, "nas-3"},
      {"derived, suffix of the same host", "", "http://10.0.0.8", "10.0.0.8", nas, false, "nas-2"},
      {"derived from the hash",
       "",
       "http://10.0.0.1",
       "10.0.0.1",
       {.DeviceName = "***", .Hash = "F00D-Beef"},
       false,
       "f00d-beef"},
      {"fallback",
       "",
       "http://10.0.0.1",
       "10.0.0.1",
       {.DeviceName = "ü", .Hash = "#"},
       false,
       "tarnos"},
      {"this machine is local", "", "http://127.0.0.1:8080", "127.0.0.1", nas, false, "local"},
      {"an explicit alias wins on this machine", "box", "http://127.0.0.1", "127.0.0.1", nas, false,
       "box"},
      {"other loopback addresses are devices",
       "",
       "http://127.0.0.2",
       "127.0.0.2",
       {.DeviceName = "sim"},
       false,
       "sim"},
  };
  // When the device name cleans to empty, the hash is cleaned instead, so F00D-Beef gives
  // f00d-beef; when both clean to empty, the fixed name tarnos is used.
  for (const auto& c : cases) {
    // A derived name skips suffixes held by other hosts: with nas and nas-2 taken, a new host gets
    // nas-3, while the host already under nas-2 gets nas-2 back.
    auto got = resolveAlias(file, c.alias, c.host, c.host_name, c.info, c.force);
    if (!c.error.empty()) {
      ASSERT_FALSE(got.has_value()) << c.label;
      EXPECT_EQ(got.error().message(), c.error) << c.label;
    } else {
      ASSERT_TRUE(got.has_value()) << c.label << ": " << got.error().message();
      EXPECT_EQ(*got, c.want) << c.label;
    }
  }

  // "local" held by another host: this machine is named like any other device.
  file.Profiles["local"] = {.Host = "http://127.0.0.1:9000"};
  // With local held by the port-9000 host, the host without a port is different and is named from
  // its device, Box giving box, while the port-9000 host keeps local.
  auto got = resolveAlias(file, "", "http://127.0.0.1", "127.0.0.1", {.DeviceName = "Box"}, false);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "box");
  got = resolveAlias(file, "", "http://127.0.0.1:9000", "127.0.0.1", {.DeviceName = "Box"}, false);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "local");
}

}  // namespace
}  // namespace tarn::cmd::auth
