/*
 * Tests waitForAll, which takes one submission result per profile and polls that host's operation
 * endpoint until the operation reaches a terminal state, sleeping on the injected clock before
 * every poll. The tests register several answers for one URL to script the states of successive
 * polls. CountingClock makes the sleeps instant and counts them. Results keep submission order.
 * Submission errors and operations that are already terminal pass through without a request. A
 * failed poll reports its error next to the operation as it was submitted, not any interim state.
 */
#include "cmd/device/cmd/operation_wait.h"

#include <gtest/gtest.h>

#include <atomic>

#include "tests/support/fake_transport.h"

namespace tarn::cmd::device {
namespace {

using testsupport::FakeTransport;
using testsupport::JSONResponse;
using testsupport::REST;

// Sleeps take no time; each is counted.
class CountingClock final : public cmdutil::Clock {
 public:
  Time Now() const override { return Time::FromUnix(1'780'000'000); }
  // Every wait must be exactly one second. Returning false once the context is done is what lets
  // the cancellation test end before any request is made.
  bool Sleep(const http::Context& ctx, std::chrono::milliseconds d) const override {
    EXPECT_EQ(d, std::chrono::seconds(1));
    ++sleeps;
    return !ctx.Done();
  }
  // The counter is mutable because Sleep is const, and atomic so it can be read safely after
  // waitForAll returns.
  mutable std::atomic<int> sleeps{0};
};

// Only id and state vary between operations. fmt needs doubled braces to emit the literal JSON
// braces.
std::string operationJSON(std::string_view id, std::string_view state) {
  return fmt::format(
      R"({{"command":"power-on","created_at":"2026-07-01T10:00:00Z","device_id":"bay-1",)"
      R"("id":"{}","state":"{}","updated_at":"2026-07-01T10:00:01Z"}})",
      id, state);
}

dm::Operation op(std::string_view id, std::string_view state) {
  // Dereferences without a check because the fixed JSON is expected to parse.
  return *dm::FromJSONText<dm::Operation>(operationJSON(id, state));
}

// Poll responses carry the operation inside a "data" envelope.
std::string answer(std::string_view id, std::string_view state) {
  return R"({"data":)" + operationJSON(id, state) + "}";
}

class WaitTest : public ::testing::Test {
 protected:
  // One client per alias, each on a host of its own name.
  std::vector<namedClient> clients(std::initializer_list<const char*> aliases) {
    std::vector<namedClient> out;
    for (const char* alias : aliases) {
      auto client =
          dm::NewClientWithResponses(fmt::format("http://{}.test/v1/device_management", alias),
                                     {dm::WithHTTPClient(fake_.Transport())});
      EXPECT_TRUE(client);
      out.push_back({alias, *client});
    }
    return out;
  }
  // Each call adds one answer for GET of operation id on the alias's host. Repeated calls queue up
  // the answers for later polls.
  void answerPoll(const char* alias, const char* id, int status, std::string body) {
    fake_.Register(
        REST("GET", fmt::format("http://{}.test/v1/device_management/operations/{}", alias, id)),
        JSONResponse(status, std::move(body)));
  }

  FakeTransport fake_;
  CountingClock clock_;
};

TEST_F(WaitTest, PollsEachOperationInProgressUntilTerminal) {
  answerPoll("a", "op-1", 200, answer("op-1", "running"));
  answerPoll("a", "op-1", 200, answer("op-1", "running"));
  answerPoll("a", "op-1", 200, answer("op-1", "succeeded"));
  answerPoll("d", "op-4", 200, answer("op-4", "canceled"));
  const OperationResults submitted = {
      {"a", op("op-1", "pending"), {}},
      {"b", {}, Error("DEVICE_UNAVAILABLE: offline")},  // not polled, kept
      {"c", op("op-3", "failed"), {}},                  // already terminal: not polled
      {"d", op("op-4", "queued"), {}},                  // any non-terminal state is in progress
  };

  auto waited = waitForAll(
      clock_, Hosts(http::Context::Background(), clients({"a", "b", "c", "d"})), submitted);

  ASSERT_EQ(waited.size(), 4u);
  EXPECT_EQ(waited[0].Profile, "a");
  EXPECT_FALSE(waited[0].Err);
  EXPECT_EQ(waited[0].Value.State, "succeeded");
  EXPECT_EQ(waited[1].Err->message(), "DEVICE_UNAVAILABLE: offline");
  EXPECT_EQ(waited[2].Value.State, "failed");
  EXPECT_FALSE(waited[3].Err);
  EXPECT_EQ(waited[3].Value.State, "canceled");
  // op-1 takes three polls to reach succeeded and op-4 takes one. With a sleep before each poll,
  // that is 3 + 1 = 4 sleeps and 4 requests.
  EXPECT_EQ(clock_.sleeps, 4);  // one before every poll
  EXPECT_EQ(fake_.Requests().size(), 4u);
  EXPECT_EQ(submitted[0].Value.State, "pending");  // the submission results are not changed
}

TEST_F(WaitTest, FailedPollKeepsTheSubmittedOperation) {
  answerPoll("a", "op-1", 200, answer("op-1", "running"));
  // The 404 body's code and message become the error "NOT_FOUND: operation op-1 not found".
  answerPoll("a", "op-1", 404, R"({"code":"NOT_FOUND","message":"operation op-1 not found"})");
  answerPoll("b", "op-2", 502, "<html>Bad Gateway</html>");
  fake_.Register(REST("GET", "http://c.test/v1/device_management/operations/op-3"),
                 testsupport::TransportError("connection refused"));

  auto waited = waitForAll(clock_, Hosts(http::Context::Background(), clients({"a", "b", "c"})),
                           {{"a", op("op-1", "pending"), {}},
                            {"b", op("op-2", "pending"), {}},
                            {"c", op("op-3", "running"), {}}});

  ASSERT_EQ(waited.size(), 3u);
  EXPECT_EQ(waited[0].Err->message(), "NOT_FOUND: operation op-1 not found");
  EXPECT_EQ(waited[0].Value.State, "pending");  // not the "running" of the first poll
  // A body that is not JSON is reported with the status code and its text instead.
  EXPECT_EQ(waited[1].Err->message(), "unexpected response: 502 Bad Gateway");
  EXPECT_EQ(waited[2].Err->message(), "connection refused");
  EXPECT_EQ(waited[2].Value.State, "running");
}

TEST_F(WaitTest, EndedContextStopsPolling) {
  http::Context ctx = http::Context::Background().WithCancel();
  // The context is canceled before waitForAll runs, so the first sleep already reports it. The
  // result is "context canceled" with the submitted operation and no request.
  ctx.Cancel();
  auto waited = waitForAll(clock_, Hosts(ctx, clients({"a"})), {{"a", op("op-1", "pending"), {}}});
  ASSERT_EQ(waited.size(), 1u);
  EXPECT_EQ(waited[0].Err->message(), "context canceled");
  EXPECT_EQ(waited[0].Value.State, "pending");
  EXPECT_TRUE(fake_.Requests().empty());
}

}  // namespace
}  // namespace tarn::cmd::device
