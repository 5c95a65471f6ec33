// Answers that the decoder must refuse cleanly: nesting far beyond any real answer.
#include <gtest/gtest.h>

#include "tests/support/fake_server.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using testsupport::RunTarn;
using testsupport::ScratchDir;

std::string deepDetail(const std::string& open, const std::string& innermost,
                       const std::string& close) {
  std::string text =
      R"({"data":{"id":"d1","kind":"cpu","state":"online","detail":{"type":"x","a":)";
  for (int i = 0; i < 100000; ++i) text += open;
  text += innermost;
  for (int i = 0; i < 100000; ++i) text += close;
  return text + "}}}";
}

TEST(DeviceDecodeTest, DeeplyNestedDetailIsADecodeErrorNotACrash) {
  auto server = FakeServer::Start("127.0.0.220", 0);
  ASSERT_TRUE(server) << server.error().message();
  const std::pair<const char*, std::string> answers[] = {
      {"/v1/device_management/devices/arrays", deepDetail("[", "", "]")},
      {"/v1/device_management/devices/objects", deepDetail(R"({"a":)", "1", "}")},
  };
  for (const auto& [path, body] : answers) {
    (*server)->Handle("GET", path, [body = body](const auto&, auto& res) {
      res.set_content(body, "application/json");
    });
  }
  ScratchDir home;
  for (const char* id : {"arrays", "objects"}) {
    for (const char* format : {"table", "json"}) {
      auto got = RunTarn({.args = {"device", "get", id, "-o", format, "--host", (*server)->URL()},
                          .env = {{"TARN_TOKEN", "t"}},
                          .home = home.Path()});
      EXPECT_EQ(got.exit_code, 1) << id << " " << format;
      EXPECT_EQ(got.out, "") << id << " " << format;
      EXPECT_EQ(got.err,
                "Error: json: GetDeviceResponse.data.detail: nested deeper than 512 levels\n")
          << id << " " << format;
    }
  }
}

}  // namespace
}  // namespace tarn::testsupport
