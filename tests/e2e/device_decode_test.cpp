// Answers that the decoder must refuse cleanly: nesting far beyond any real answer; device lists
// whose table is made as the list is read, which must end as the whole list's decode does.
#include <gtest/gtest.h>

#include "tests/support/fake_server.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tarn_runner.h"

namespace tarn::testsupport {
namespace {

using testsupport::RunTarn;
using testsupport::ScratchDir;

// Wraps 100000 copies of open around innermost and then 100000 copies of close as the value of
// detail.a. The final "}}}" closes detail, data and the outer object. For example, deepDetail("[",
// "", "]") nests empty arrays 100000 deep.
std::string deepDetail(const std::string& open, const std::string& innermost,
                       const std::string& close) {
  std::string text =
      R"({"data":{"id":"d1","kind":"cpu","state":"online","detail":{"type":"x","a":)";
  for (int i = 0; i < 100000; ++i) text += open;
  text += innermost;
  for (int i = 0; i < 100000; ++i) text += close;
  return text + "}}}";
}

// Both shapes, in both output formats, must stop at the 512-level limit with exit 1, nothing on
// standard output, and the same error path.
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

// The table of `device ls` keeps only rows while the list is read, the document keeps the
// records: the same answers must give the same devices and the same errors either way.
TEST(DeviceDecodeTest, DeviceListTableAndDocumentAgree) {
  auto server = FakeServer::Start("127.0.0.221", 0);
  ASSERT_TRUE(server) << server.error().message();
  // fan has an empty relations array and one capability, while bay has null relations and null
  // capabilities. Null must decode too, and it shows as an empty CAPABILITIES cell.
  const std::string fan = R"({"id":"fan-1","kind":"fan","state":"online","relations":[],)"
                          R"("capabilities":[{"name":"telemetry"}]})";
  const std::string bay = R"({"id":"bay-0","kind":"bay","name":"Bay 0","state":"online",)"
                          R"("relations":null,"capabilities":null})";
  // An empty table marks an answer that must not decode. An empty err then only requires the table
  // and JSON runs to fail with identical text.
  struct Case {
    const char* name;
    std::string body;
    std::string table;  // the table, or empty for an answer that does not decode
    std::string err;
  };
  const std::string both_rows =
      "ID     KIND  NAME   STATE   CAPABILITIES\n"
      "fan-1  fan          online  telemetry\n"
      "bay-0  bay   Bay 0  online  \n";
  const std::string bay_row =
      "ID     KIND  NAME   STATE   CAPABILITIES\n"
      "bay-0  bay   Bay 0  online  \n";
  // Repeated "data" members are handled as the last one wins. For example, a fan list followed by
  // a bay list leaves only the bay row, and a later null gives "No devices match.".
  const Case cases[] = {
      {"two devices", R"({"data":[)" + fan + "," + bay + "]}", both_rows, ""},
      {"null list", R"({"data":null})", "No devices match.\n", ""},
      {"later list replaces the earlier", R"({"data":[)" + fan + R"(],"data":[)" + bay + "]}",
       bay_row, ""},
      {"later null replaces a list", R"({"data":[)" + fan + R"(],"data":null})",
       "No devices match.\n", ""},
      {"list after null", R"({"data":null,"data":[)" + bay + "]}", bay_row, ""},
      {"second device of the wrong type", R"({"data":[)" + fan + R"(,5]})", "",
       "Error: json: GetDevicesResponse.data[1]: expected object, got number 5\n"},
      {"member of the wrong type", R"({"data":[)" + fan + R"(,{"id":"x","kind":7}]})", "", ""},
      {"earlier list of the wrong shape", R"({"data":{"id":"x"},"data":[)" + bay + "]}", "", ""},
      {"missing end", R"({"data":[)" + fan, "", ""},
  };
  // Each case puts its own body behind the same path before both of its runs.
  for (const auto& c : cases) {
    (*server)->Handle(
        "GET", "/v1/device_management/devices",
        [body = c.body](const auto&, auto& res) { res.set_content(body, "application/json"); });
    // A new HOME for each case means nothing carries over between cases.
    ScratchDir home;
    auto run = [&](const char* format) {
      return RunTarn({.args = {"device", "ls", "-o", format, "--host", (*server)->URL()},
                      .env = {{"TARN_TOKEN", "t"}},
                      .home = home.Path()});
    };
    auto table = run("table");
    auto json = run("json");
    // On success only the table's text is checked, and the JSON run just has to succeed too.
    if (!c.table.empty()) {
      EXPECT_EQ(table.exit_code, 0) << c.name << ": " << table.err;
      EXPECT_EQ(table.out, c.table) << c.name;
      EXPECT_EQ(table.err, "") << c.name;
      EXPECT_EQ(json.exit_code, 0) << c.name << ": " << json.err;
      continue;
    }
    // Each failing answer must fail in both formats with the same message, whether or not the
    // table is built row by row.
    EXPECT_EQ(table.exit_code, 1) << c.name;
    EXPECT_EQ(table.out, "") << c.name;
    EXPECT_NE(table.err, "") << c.name;
    if (!c.err.empty()) {
      EXPECT_EQ(table.err, c.err) << c.name;
    }
    EXPECT_EQ(table.err, json.err) << c.name;
    EXPECT_EQ(json.exit_code, 1) << c.name;
  }
}

}  // namespace
}  // namespace tarn::testsupport
