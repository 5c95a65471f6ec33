#!/usr/bin/env python3
"""CPU time of commands run in turn, one run of each after the other, so that a busy machine's
changing load weighs on all of them alike (hyperfine runs all of one command's runs first).

  bench/interleaved.py [-n RUNS] 'curl -s ...' 'build/tarn device ls' ...

Prints, per command, the median user + system time of its runs and its ratio to the first
command's, the same for wall time (from spawning to exit), and the median minor page faults.
Output goes to /dev/null. (No peak RSS: a spawned child's counts this process's memory until it
execs; GNU time gives it.)
Run it where the hosts are reachable (bench/suite.sh's hosts live in its own namespace).
"""
import argparse
import os
import shlex
import statistics
import time

parser = argparse.ArgumentParser()
parser.add_argument("-n", "--runs", type=int, default=40)
parser.add_argument("commands", nargs="+")
args = parser.parse_args()

devnull = os.open(os.devnull, os.O_WRONLY)
samples = {command: [] for command in args.commands}
walls = {command: [] for command in args.commands}
for round_number in range(args.runs + 3):  # three warm-up rounds
    for command in args.commands:
        argv = shlex.split(command)
        started = time.perf_counter()
        # Spawned (vfork and exec), not forked: a forked child's copy-on-write faults in this
        # process's memory would count as the command's.
        pid = os.posix_spawnp(argv[0], argv, os.environ,
                              file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1),
                                            (os.POSIX_SPAWN_DUP2, devnull, 2)])
        _, _, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - started
        if round_number >= 3:
            samples[command].append(usage)
            walls[command].append(wall)

base = None
base_wall = None
for command in args.commands:
    runs = samples[command]
    cpu = statistics.median(u.ru_utime + u.ru_stime for u in runs) * 1e3
    base = base or cpu
    wall = statistics.median(walls[command]) * 1e3
    base_wall = base_wall or wall
    faults = statistics.median(u.ru_minflt for u in runs)
    print(f"{cpu:7.2f} ms CPU  {cpu / base:5.2f}x  {wall:7.2f} ms wall  {wall / base_wall:5.2f}x"
          f"  {faults:6.0f} faults  {command}")
