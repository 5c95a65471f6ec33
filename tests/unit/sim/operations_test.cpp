/*
 * Tests the OperationStore lifecycle. Submit checks and queues a command for a device, and Settle
 * at a given time moves operations from pending to running to a final state, applying their effect
 * on the machine at the end. Get and Cancel read and stop operations, and idempotency keys map a
 * repeated submit to the first operation. The fixture keeps its own clock, and advance both moves
 * it and calls Settle, so state changes show only after advance.
 */
#include "sim/operations.h"

#include <gtest/gtest.h>

namespace tarn::sim {
namespace {

using nlohmann::json;

class OperationsTest : public ::testing::Test {
 protected:
  // With default timing, power-off is running by 300 ms and has finished by 3 s.
  OperationsTest() : machine_(DefaultMachine(1)), ops_(OperationTiming{}) {}

  // Checks the expected status and returns the parsed body, whether it is a success or an error.
  json submit(const std::string& device, const json& body, const std::string& key = "",
              int want = 202) {
    Reply r = ops_.Submit(machine_, device, body.dump(), key, now_);
    EXPECT_EQ(r.status, want) << r.body;
    return json::parse(r.body);
  }
  json get(const std::string& id) { return json::parse(ops_.Get(id).body)["data"]; }
  void advance(Nanos by) {
    now_ += by;
    ops_.Settle(machine_, events_, now_);
  }

  Nanos now_ = 1'800'000'000 * kSecond;
  Machine machine_;
  EventLog events_;
  OperationStore ops_;
};

TEST_F(OperationsTest, MovesThroughStatesAndAppliesItsEffectAtTheEnd) {
  std::string id = submit("bay-0", {{"type", "power-off"}, {"confirm", true}})["data"]["id"];
  EXPECT_EQ(get(id)["state"], "pending");
  advance(300 * kMillisecond);
  EXPECT_EQ(get(id)["state"], "running");
  // The effect is held back while running, so the disk is still online.
  EXPECT_EQ(machine_.Find("disk-sda")->state, "online");
  // 300 ms plus 2700 ms makes 3 s, at which point the operation ends.
  advance(2700 * kMillisecond);
  json op = get(id);
  EXPECT_EQ(op["state"], "succeeded");
  EXPECT_EQ(op["updated_at"], FormatNanos(now_));
  EXPECT_EQ(op["result"], (json{{"changed", true}, {"powered", false}}));
  EXPECT_EQ(machine_.Find("bay-0")->detail["powered"], false);
  // Powering off the bay also takes its disk offline.
  EXPECT_EQ(machine_.Find("disk-sda")->state, "offline");
  // The disk is gone from the bus, so it takes no commands.
  EXPECT_EQ(submit("disk-sda", {{"type", "clean"}}, "", 503)["code"], "DEVICE_UNAVAILABLE");
}

TEST_F(OperationsTest, FailingOperationCarriesItsError) {
  // bay-7 has nothing in it, so the operation ends failed with an error and no result.
  std::string id = submit("bay-7", {{"type", "power-on"}})["data"]["id"];
  advance(5 * kSecond);
  json op = get(id);
  EXPECT_EQ(op["state"], "failed");
  EXPECT_EQ(op["error"]["code"], "BAY_EMPTY");
  EXPECT_FALSE(op.contains("result"));
}

TEST_F(OperationsTest, DryRunAndDurationPayloadChangeNothingButTiming) {
  std::string id = submit("bay-0", {{"type", "power-off"},
                                    {"confirm", true},
                                    {"dry_run", true},
                                    {"duration_ms", 500}})["data"]["id"];
  // duration_ms shortens the operation to 500 ms, and dry_run leaves the bay powered.
  advance(500 * kMillisecond);
  EXPECT_EQ(get(id)["state"], "succeeded");
  EXPECT_EQ(get(id)["result"]["dry_run"], true);
  EXPECT_EQ(machine_.Find("bay-0")->detail["powered"], true);
}

TEST_F(OperationsTest, CancelStopsAnOperationInProgressOnly) {
  std::string id = submit("bay-1", {{"type", "power-off"}, {"confirm", true}})["data"]["id"];
  // After one second the operation is still in progress, so it can be canceled.
  advance(kSecond);
  Reply canceled = ops_.Cancel(id, now_);
  ASSERT_EQ(canceled.status, 200);
  EXPECT_EQ(json::parse(canceled.body)["data"]["state"], "canceled");
  // Later settles neither overwrite the canceled state nor apply the effect.
  advance(10 * kSecond);
  EXPECT_EQ(get(id)["state"], "canceled");
  EXPECT_EQ(machine_.Find("bay-1")->detail["powered"], true);
  // A second cancel meets a terminal state and gives 409; an unknown id gives 404.
  Reply again = ops_.Cancel(id, now_);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(json::parse(again.body)["code"], "OPERATION_ALREADY_TERMINAL");
  EXPECT_EQ(ops_.Cancel("op-missing", now_).status, 404);
}

TEST_F(OperationsTest, IdempotencyKeyReturnsTheFirstOperation) {
  json body = {{"type", "power-off"}, {"confirm", true}};
  std::string first = submit("bay-2", body, "tarn-k1")["data"]["id"];
  advance(4 * kSecond);
  // The same key on the same device returns the first operation with its current state.
  json again = submit("bay-2", body, "tarn-k1")["data"];
  EXPECT_EQ(again["id"], first);
  EXPECT_EQ(again["state"], "succeeded");
  EXPECT_NE(submit("bay-2", body, "tarn-k2")["data"]["id"], first);
  // Reusing a key for another device is a conflict.
  EXPECT_EQ(submit("bay-3", body, "tarn-k1", 409)["code"], "IDEMPOTENCY_KEY_REUSED");
}

TEST_F(OperationsTest, RefusesCommandsTheDeviceDoesNotTake) {
  EXPECT_EQ(submit("bay-0", {{"type", "self-test"}}, "", 409)["code"], "CAPABILITY_NOT_SUPPORTED");
  EXPECT_EQ(submit("fan-8086:1001-i2c0-69", {{"type", "power-on"}}, "", 409)["code"],
            "CAPABILITY_NOT_SUPPORTED");
  EXPECT_EQ(submit("bay-0", {{"type", "power-off"}}, "", 400)["message"],
            "power-off requires confirm=true");
  EXPECT_EQ(submit("bay-0", {{"confirm", true}}, "", 400)["message"], "command type is required");
  EXPECT_EQ(submit("nope", {{"type", "power-on"}}, "", 404)["code"], "NOT_FOUND");
  // Three queued power-ons are accepted; the fourth gets a retryable 429.
  for (int i = 0; i < 3; ++i) submit("bay-4", {{"type", "power-on"}});
  EXPECT_EQ(submit("bay-4", {{"type", "power-on"}}, "", 429)["retryable"], true);
}

}  // namespace
}  // namespace tarn::sim
