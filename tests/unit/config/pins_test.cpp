/*
 * Tests the certificate pin store beside the configuration file. SetPin records a profile's pin,
 * or removes it when given an empty fingerprint, and LoadPins reads pins.yaml strictly. PinsByHost
 * turns the pins into a lookup keyed by each pinned profile's host name. The lookup joins the two
 * files: hosts come from the profiles in the configuration file and fingerprints from the pins
 * file, and a pin whose profile is absent is ignored. A found pin carries its fingerprint and a
 * Changed callback that builds the error shown when the presented certificate differs.
 */
#include "config/pins.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "config/file.h"
#include "tests/support/scratch_dir.h"

namespace tarn::config {
namespace {

using testsupport::ScratchDir;

// Two distinct colon-separated fingerprint strings; the tests compare them only as text.
const std::string kFingerprint =
    "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:"
    "89";
const std::string kOther =
    "01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:"
    "EF";

class PinsTest : public ::testing::Test {
 protected:
  ScratchDir home_;
  std::string config_ = Path(home_.Path());
};

TEST_F(PinsTest, PinsLiveBesideTheConfigurationFileWithItsPermissions) {
  EXPECT_EQ(PinsPath(config_), home_.Join(".config/tarn/pins.yaml"));
  EXPECT_EQ(PinsPath(""), "");

  ASSERT_TRUE(SetPin(config_, "home", kFingerprint));
  ASSERT_TRUE(SetPin(config_, "lab", kOther));
  // Pins come out sorted by alias, one line per pin in the form alias: fingerprint.
  EXPECT_EQ(home_.ReadFile(".config/tarn/pins.yaml"),
            "pins:\n    home: " + kFingerprint + "\n    lab: " + kOther + "\n");
  struct stat st {};
  ASSERT_EQ(stat(PinsPath(config_).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(home_.Join(".config/tarn").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The configuration file itself is never written for a pin.
  EXPECT_FALSE(home_.Exists(".config/tarn/config.yaml"));

  auto pins = LoadPins(config_);
  ASSERT_TRUE(pins) << pins.error().message();
  EXPECT_EQ(*pins, (Pins{{"home", kFingerprint}, {"lab", kOther}}));

  // An empty fingerprint removes the pin for home rather than storing an empty value.
  ASSERT_TRUE(SetPin(config_, "home", ""));
  EXPECT_EQ(*LoadPins(config_), (Pins{{"lab", kOther}}));
}

TEST_F(PinsTest, RemovingAPinThatIsNotThereWritesNothing) {
  ASSERT_TRUE(SetPin(config_, "home", ""));
  // Removing a pin that is not there succeeds and leaves no file behind.
  EXPECT_FALSE(home_.Exists(".config/tarn/pins.yaml"));
  auto none = LoadPins(config_);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST_F(PinsTest, ReadingIsStrict) {
  struct Case {
    const char* content;
    bool ok;
  } cases[] = {
      {"", true},
      {"# nothing pinned\n", true},
      {"pins:\n    home: abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789\n", true},
      {"pins:\n    home: not-a-fingerprint\n", false},
      {"pins: [a, b]\n", false},
      {"- a\n", false},
      {"pins:\n    home: [a]\n", false},
  };
  // Empty and comment-only files load as no pins, and a bare hex string without colons is
  // accepted. Non-hex text, a list and a nested value all fail.
  for (const auto& c : cases) {
    home_.WriteFile(".config/tarn/pins.yaml", c.content, 0600);
    auto pins = LoadPins(config_);
    EXPECT_EQ(pins.has_value(), c.ok) << c.content;
    if (!pins) {
      // Every failure names the pins file, so only that prefix is checked and not the YAML detail.
      EXPECT_TRUE(pins.error().message().starts_with("parsing " + PinsPath(config_) + ": "))
          << pins.error().message();
    }
  }
}

TEST_F(PinsTest, LookupByHostNameOfThePinnedProfiles) {
  File file;
  file.Profiles["home"] = {.Host = "https://NAS.example:8443"};
  file.Profiles["lab"] = {.Host = "https://lab.example"};
  ASSERT_TRUE(file.Save(config_));
  ASSERT_TRUE(SetPin(config_, "home", kFingerprint));
  ASSERT_TRUE(SetPin(config_, "gone", kOther));  // a pin without a profile is not used

  auto lookup = PinsByHost(config_);
  auto pin = lookup("nas.example");
  ASSERT_TRUE(pin);
  EXPECT_EQ(pin->sha256, kFingerprint);
  ASSERT_TRUE(pin->Changed);
  // The message repeats the profile's host text as stored, inside a login command that pins the
  // presented fingerprint.
  EXPECT_EQ(pin->Changed(kOther).message(),
            "the certificate of profile \"home\" has changed: pinned " + kFingerprint +
                ", presented " + kOther +
                "; if you trust the new certificate, pin it with \"tarn auth login "
                "https://NAS.example:8443 --alias home --accept-certificate " +
                kOther + "\"");
  // lab has a profile but no pin, and other.example matches no profile; both lookups find no pin.
  EXPECT_FALSE(lookup("lab.example"));
  EXPECT_FALSE(lookup("other.example"));
}

}  // namespace
}  // namespace tarn::config
