#!/usr/bin/env python3
"""Times both programs on 48 MiB inputs in /dev/shm against cat, cp and xxd -i.

Builds the release programs, makes the inputs, times each measured command
and what it is compared with in turn, BENCH_RUNS times (7 unless set), and
prints the medians, the median ratio of the pairs with its range, and the
peak memory.
"""
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "bench")
SIZE = 48 << 20
RUNS = int(os.environ.get("BENCH_RUNS", "7"))


def build():
    subprocess.run(["cmake", "--workflow", "--preset", "bench"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)


def random_input(path):
    with open(path, "wb") as f:
        f.write(random.Random(1).randbytes(SIZE))


def compressible_input(path):
    """Runs of zeros and of other values mixed with noise."""
    rng = random.Random(2)
    parts, size = [], 0
    while size < SIZE:
        kind = rng.randrange(4)
        if kind == 0:
            part = bytes(rng.randrange(4, 504))
        elif kind == 1:
            part = bytes([rng.randrange(256)]) * rng.randrange(4, 64)
        else:
            part = rng.randbytes(rng.randrange(1, 17))
        parts.append(part)
        size += len(part)
    with open(path, "wb") as f:
        f.write(b"".join(parts)[:SIZE])


class Step:
    """A command to time; before runs untimed ahead of it. may_fail allows exit status 1."""

    def __init__(self, command, before=None, may_fail=False):
        self.command, self.before, self.may_fail = command, before, may_fail

    def time(self):
        if self.before:
            self.before()
        start = time.perf_counter()
        done = subprocess.run(self.command, stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        if done.returncode != 0 and not (self.may_fail and done.returncode == 1):
            raise subprocess.CalledProcessError(done.returncode, self.command)
        return elapsed


def paired(measured, baseline):
    """Times measured, then the baseline steps one after another, RUNS times in turn.

    Returns the medians of the measured time, of the baseline time (its steps
    added up) and of the ratios of the pairs, and the lowest and highest ratio.
    """
    measured_times, baseline_times, ratios = [], [], []
    for _ in range(RUNS):
        measured_time = measured.time()
        baseline_time = sum(step.time() for step in baseline)
        measured_times.append(measured_time)
        baseline_times.append(baseline_time)
        ratios.append(measured_time / baseline_time)
    return (statistics.median(measured_times), statistics.median(baseline_times),
            statistics.median(ratios), min(ratios), max(ratios))


def peak_kib(command, before):
    before()
    done = subprocess.run(["/usr/bin/time", "-v"] + command, check=True,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr).group(1))


def remover(*paths):
    def remove():
        for path in paths:
            if os.path.exists(path):
                os.remove(path)
    return remove


def main():
    build()
    rawarray = os.path.join(BUILD, "rawarray")
    rlearray = os.path.join(BUILD, "rlearray")
    work = tempfile.mkdtemp(prefix="bench-", dir="/dev/shm")
    try:
        raw_in, raw_out = os.path.join(work, "random.bin"), os.path.join(work, "random.c")
        rle_in, rle_out = os.path.join(work, "asset.bin"), os.path.join(work, "asset.c")
        copy, xxd_out = os.path.join(work, "copy.c"), os.path.join(work, "xxd.c")
        random_input(raw_in)
        compressible_input(rle_in)

        raw_cmd = [rawarray, raw_in, raw_out, "data"]
        rle_cmd = [rlearray, rle_in, rle_out, "data"]
        # rlearray gives up on random bytes (exit status 1) and writes nothing.
        random_rle_out = os.path.join(work, "random-rle.c")
        mixed_raw_out = os.path.join(work, "asset-raw.c")
        rawarray_step = Step(raw_cmd, remover(raw_out))
        rlearray_step = Step(rle_cmd, remover(rle_out))
        results = [
            ("rawarray / cp of its output", "<= 1.3", 1.3, False,
             paired(rawarray_step, [Step(["cp", raw_out, copy], remover(copy))])),
            ("xxd -i / rawarray", ">= 40", 40, True,
             paired(Step(["sh", "-c", 'xxd -i "$0" > "$1"', raw_in, xxd_out], remover(xxd_out)),
                    [rawarray_step])),
            ("rlearray on random bytes / cat of them", "<= 2.0", 2.0, False,
             paired(Step([rlearray, raw_in, random_rle_out, "data"], remover(random_rle_out), may_fail=True),
                    [Step(["cat", raw_in])])),
            ("rlearray / rawarray on the mixed asset", "<= 1.0", 1.0, False,
             paired(rlearray_step, [Step([rawarray, rle_in, mixed_raw_out, "data"], remover(mixed_raw_out))])),
            ("rlearray / (cat of its input + cp of its output)", "<= 1.3", 1.3, False,
             paired(rlearray_step, [Step(["cat", rle_in]), Step(["cp", rle_out, copy], remover(copy))])),
        ]
        raw_peak = peak_kib(raw_cmd, remover(raw_out))
        rle_peak = peak_kib(rle_cmd, remover(rle_out))
    finally:
        shutil.rmtree(work)

    print(f"{RUNS} pairs run in turn, 48 MiB inputs on /dev/shm; medians (ms) and the ratios' range")
    print(f"{'measure':50} {'ms':>6} {'vs ms':>6} {'ratio':>6} {'range':>12}  target")
    met_all = True
    for name, target, limit, at_least, (measured, baseline, ratio, low, high) in results:
        met = ratio >= limit if at_least else ratio <= limit
        met_all = met_all and met
        print(f"{name:50} {measured * 1000:6.1f} {baseline * 1000:6.1f} {ratio:6.2f} "
              f"{low:5.2f}-{high:<5.2f}  {target:8} {'met' if met else 'NOT MET'}")
    for name, peak_kib_used, limit_mib, target in [
            ("rawarray peak memory (MiB)", raw_peak, 8, "<= 8"),
            ("rlearray peak memory (MiB)", rle_peak, 2 * 48 + 8, "<= 2 x 48 + 8 = 104")]:
        met = peak_kib_used <= limit_mib * 1024
        met_all = met_all and met
        print(f"{name:50} {peak_kib_used / 1024:6.1f} {'':6} {'':6} {'':12}  {target:8} {'met' if met else 'NOT MET'}")
    return 0 if met_all else 1


if __name__ == "__main__":
    sys.exit(main())
