#!/usr/bin/env python3
"""Times both programs on 48 MiB inputs in /dev/shm against cp and xxd -i.

Builds the release programs, makes the inputs, runs every command several
times in turn, and prints the medians, the ratios and the peak memory.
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


def timed(command, before=None):
    """Median wall time of command over RUNS runs; before runs untimed first."""
    times = []
    for _ in range(RUNS):
        if before:
            before()
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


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
        t_raw = timed(raw_cmd, remover(raw_out))
        t_raw_cp = timed(["cp", raw_out, copy], remover(copy))
        t_xxd = timed(["sh", "-c", 'xxd -i "$0" > "$1"', raw_in, xxd_out], remover(xxd_out))
        t_rle = timed(rle_cmd, remover(rle_out))
        t_rle_read = timed(["cat", rle_in], None)
        t_rle_cp = timed(["cp", rle_out, copy], remover(copy))
        raw_peak = peak_kib(raw_cmd, remover(raw_out))
        rle_peak = peak_kib(rle_cmd, remover(rle_out))
    finally:
        shutil.rmtree(work)

    rows = [
        ("rawarray / cp of its output", t_raw / t_raw_cp, "<= 1.3", t_raw / t_raw_cp <= 1.3),
        ("xxd -i / rawarray", t_xxd / t_raw, ">= 40", t_xxd / t_raw >= 40),
        ("rlearray / (read input + cp of its output)", t_rle / (t_rle_read + t_rle_cp), "<= 2",
         t_rle / (t_rle_read + t_rle_cp) <= 2),
        ("rawarray peak memory (MiB)", raw_peak / 1024, "<= 8", raw_peak <= 8 * 1024),
        ("rlearray peak memory (MiB)", rle_peak / 1024, "<= 2 x 48 + 8 = 104",
         rle_peak <= (2 * 48 + 8) * 1024),
    ]
    print(f"medians of {RUNS} runs, 48 MiB inputs on /dev/shm")
    print(f"  rawarray {t_raw * 1000:.1f} ms, cp {t_raw_cp * 1000:.1f} ms, xxd -i {t_xxd * 1000:.1f} ms")
    print(f"  rlearray {t_rle * 1000:.1f} ms, read {t_rle_read * 1000:.1f} ms, cp {t_rle_cp * 1000:.1f} ms")
    print(f"{'measure':45} {'value':>8}  target")
    for name, value, target, met in rows:
        print(f"{name:45} {value:8.2f}  {target:22} {'met' if met else 'NOT MET'}")
    return 0 if all(row[3] for row in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
