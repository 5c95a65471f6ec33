/*
 * Tests ParseWaitCondition, which splits a --for expression into a subject, an operator and a
 * value. It also tests the two observers that check a parsed condition against a device's state or
 * a telemetry sample. Each observation reports whether the condition held, plus a seen text used
 * in progress and timeout messages.
 */
#include "cmd/device/wait/condition.h"

#include <gtest/gtest.h>

namespace tarn::cmd::device {
namespace {

// Surrounding spaces are trimmed but inner ones are kept in text. "==" is normalised to "=", and
// the value is kept as written, such as -0.5e1.
TEST(WaitConditionTest, ReadsStateAndMetricConditions) {
  struct Case {
    const char* expr;
    const char* subject;
    const char* op;
    const char* value;
    const char* text;
  } cases[] = {
      {"state=online", "state", "=", "online", "state=online"},
      {"state==online", "state", "=", "online", "state==online"},
      {"state!=offline", "state", "!=", "offline", "state!=offline"},
      {"temperature_c<45", "temperature_c", "<", "45", "temperature_c<45"},
      {" fan_rpm >= 1200 ", "fan_rpm", ">=", "1200", "fan_rpm >= 1200"},
      {"voltage_5v<=5.1", "voltage_5v", "<=", "5.1", "voltage_5v<=5.1"},
      {"x>-0.5e1", "x", ">", "-0.5e1", "x>-0.5e1"},
      {"link_up!=0", "link_up", "!=", "0", "link_up!=0"},
  };
  for (const auto& c : cases) {
    auto cond = ParseWaitCondition(c.expr);
    ASSERT_TRUE(cond) << c.expr << ": " << cond.error().message();
    EXPECT_EQ(cond->subject, c.subject) << c.expr;
    EXPECT_EQ(cond->op, c.op) << c.expr;
    EXPECT_EQ(cond->value, c.value) << c.expr;
    EXPECT_EQ(cond->text, c.text) << c.expr;
  }
}

// "=>" is not an operator, so rpm=>3 fails the basic shape. The state allows only = and !=, and a
// metric value must parse completely as a number. So 12x is refused, and so is 1e39, which is well
// formed but lies beyond the largest single-precision float.
TEST(WaitConditionTest, RejectsWhatItCannotRead) {
  const std::string shape =
      ": expected <name><operator><value>, e.g. state=online or temperature_c<45";
  struct Case {
    const char* expr;
    std::string message;
  } cases[] = {
      {"online", "invalid --for \"online\"" + shape},
      {"=online", "invalid --for \"=online\"" + shape},
      {"state=", "invalid --for \"state=\"" + shape},
      {"a b<3", "invalid --for \"a b<3\"" + shape},
      {"rpm=>3", "invalid --for \"rpm=>3\"" + shape},
      {"state<online", "invalid --for \"state<online\": the state takes = or != only"},
      {"rpm>=fast", "invalid --for \"rpm>=fast\": \"fast\" is not a number"},
      {"rpm>=12x", "invalid --for \"rpm>=12x\": \"12x\" is not a number"},
      {"t<1e39", "invalid --for \"t<1e39\": \"1e39\" is not a number"},
  };
  for (const auto& c : cases) {
    auto cond = ParseWaitCondition(c.expr);
    ASSERT_FALSE(cond) << c.expr;
    EXPECT_EQ(cond.error().message(), c.message);
  }
}

// Builds a telemetry sample; a name listed in invalid is reported as invalid even when a value is
// present.
dm::DeviceTelemetry sample(dm::MetricValues metrics, std::vector<std::string> invalid = {}) {
  dm::DeviceTelemetry t;
  t.Metrics = std::move(metrics);
  t.InvalidMetrics = std::move(invalid);
  return t;
}

// Comparisons use the metric's float value, so 44.9 < 45 holds but 45 < 45 does not. A missing
// metric, an empty sample and an invalid metric all leave the condition unmet, and seen says why.
TEST(WaitConditionTest, ObservesTheDevice) {
  dm::Device degraded;
  degraded.State = "degraded";
  struct Case {
    const char* expr;
    dm::DeviceTelemetry telemetry;
    bool met;
    const char* seen;
  } cases[] = {
      {"temperature_c<45", sample({{"temperature_c", 44.9f}}), true, "temperature_c=44.9"},
      {"temperature_c<45", sample({{"temperature_c", 45}}), false, "temperature_c=45"},
      {"temperature_c<=45", sample({{"temperature_c", 45}}), true, "temperature_c=45"},
      // The number is compared in the device's own single precision.
      {"temperature_c=45.3", sample({{"temperature_c", 45.3f}}), true, "temperature_c=45.3"},
      {"fan_rpm>=1200", sample({{"fan_rpm", 1250}}), true, "fan_rpm=1250"},
      {"fan_rpm>1200", sample({{"fan_rpm", 1200}}), false, "fan_rpm=1200"},
      {"fan_rpm!=0", sample({{"fan_rpm", 0}}), false, "fan_rpm=0"},
      {"fan_rpm>0", sample({{"percent", 50}}), false, "fan_rpm not reported"},
      {"fan_rpm>0", dm::DeviceTelemetry{}, false, "fan_rpm not reported"},
      {"fan_rpm>0", sample({{"fan_rpm", 900}}, {"fan_rpm"}), false, "fan_rpm invalid"},
  };
  for (const auto& c : cases) {
    auto cond = ParseWaitCondition(c.expr);
    ASSERT_TRUE(cond) << c.expr;
    WaitObservation seen = ObserveTelemetry(*cond, c.telemetry);
    EXPECT_EQ(seen.met, c.met) << c.expr;
    EXPECT_EQ(seen.seen, c.seen) << c.expr;
  }
  // ObserveState compares the device's state text, and seen reports the current state whether or
  // not it matched.
  EXPECT_FALSE(ObserveState(*ParseWaitCondition("state=online"), degraded).met);
  EXPECT_TRUE(ObserveState(*ParseWaitCondition("state!=online"), degraded).met);
  EXPECT_EQ(ObserveState(*ParseWaitCondition("state=online"), degraded).seen, "state=degraded");
}

}  // namespace
}  // namespace tarn::cmd::device
