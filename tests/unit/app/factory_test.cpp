#include "app/factory.h"

#include <gtest/gtest.h>

#include "api/client_core.h"
#include "config/file.h"

namespace tarn::app {
namespace {

// NewFactory also points typed clients made without a doer at its own clients; each test puts
// the previous doer back.
class NewFactoryTest : public ::testing::Test {
 protected:
  void TearDown() override { api::SetDefaultHTTPDoer(saved_doer_); }
  api::HttpRequestDoer saved_doer_ = api::DefaultHTTPDoer();
};

TEST_F(NewFactoryTest, OneVerifyingClientPerRunAndAnInsecureOneForEachCaller) {
  cmdutil::Factory f = NewFactory();
  EXPECT_EQ(f.HTTPClient(false).get(), f.HTTPClient(false).get());
  EXPECT_NE(f.HTTPClient(true).get(), f.HTTPClient(true).get());
  EXPECT_NE(f.HTTPClient(true).get(), f.HTTPClient(false).get());
  // Two runs in one process share no client.
  cmdutil::Factory other = NewFactory();
  EXPECT_NE(other.HTTPClient(false).get(), f.HTTPClient(false).get());
}

TEST_F(NewFactoryTest, TheConfigurationFileIsTheOneInTheRunsHome) {
  cmdutil::Factory f = NewFactory();
  EXPECT_EQ(f.config_path, config::Path(f.Getenv("HOME").value_or("")));
}

}  // namespace
}  // namespace tarn::app
