#!/usr/bin/env python3
"""Writes the two-metric history that the benchmarks script into a simulated fan: 10,000
one-second points of percent and fan_rpm, ending now, as the body of tarn-sim's
POST /_sim/devices/<id>/telemetry.

  bench/fan_points.py OUT.json
"""
import datetime
import json
import sys

end = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
points = []
for i in range(10000):
    t = end - datetime.timedelta(seconds=10000 - i)
    percent = 30 + (i * 7) % 60
    points.append({"time": t.strftime("%Y-%m-%dT%H:%M:%SZ"),
                   "metrics": {"percent": percent, "fan_rpm": 600 + percent * 17 + i % 31}})
with open(sys.argv[1], "w") as f:
    json.dump({"points": points}, f)
