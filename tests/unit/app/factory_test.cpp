/*
 * Checks how NewFactory shares HTTP clients and where it places the configuration file.
 */
#include "app/factory.h"

#include <gtest/gtest.h>

#include "config/file.h"

namespace tarn::app {
namespace {

TEST(NewFactoryTest, OneVerifyingClientPerRunAndAnInsecureOneForEachCaller) {
  cmdutil::Factory f = NewFactory(BuildInfo{});
  // Within one factory HTTPClient(false) returns the same client every time, while
  // HTTPClient(true) builds a new one on each call and never hands back the verifying one.
  EXPECT_EQ(f.HTTPClient(false).get(), f.HTTPClient(false).get());
  EXPECT_NE(f.HTTPClient(true).get(), f.HTTPClient(true).get());
  EXPECT_NE(f.HTTPClient(true).get(), f.HTTPClient(false).get());
  // Two runs in one process share no client.
  cmdutil::Factory other = NewFactory(BuildInfo{});
  EXPECT_NE(other.HTTPClient(false).get(), f.HTTPClient(false).get());
}

TEST(NewFactoryTest, TheConfigurationFileIsTheOneInTheRunsHome) {
  cmdutil::Factory f = NewFactory(BuildInfo{});
  EXPECT_EQ(f.config_path, config::Path(f.Getenv("HOME").value_or("")));
}

}  // namespace
}  // namespace tarn::app
