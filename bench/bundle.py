#!/usr/bin/env python3
"""Times rlearray-embed on a bundle of 1,000 files of 4 KiB against one run on
a single file of 4 MiB holding the same bytes.

Usage: bench/bundle.py [PROGRAM]   (default: build/release/rlearray-embed,
built with the release preset when missing). Runs each BENCH_RUNS times (7
unless set) in a temporary folder (in /dev/shm when there is one), for --raw
and --auto, and prints the medians and their ratio; the bundle is meant to
take at most 3 times as long as the single file.
"""
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUNS = int(os.environ.get("BENCH_RUNS", "7"))
FILES = 1000
FILE_SIZE = 4096


def file_bytes(rng, index):
    """Half the files runs (which pack), half noise (which does not)."""
    if index % 2 == 0:
        out = bytearray()
        while len(out) < FILE_SIZE:
            out += bytes([rng.randrange(256)]) * rng.randrange(1, 64)
        return bytes(out[:FILE_SIZE])
    return rng.randbytes(FILE_SIZE)


def median_seconds(command, cwd):
    """The outputs are removed before each run, so that every run writes them."""
    times = []
    for _ in range(RUNS):
        for name in os.listdir(cwd):
            if name.startswith(("bundle.", "single_out.")):
                os.remove(os.path.join(cwd, name))
        start = time.perf_counter()
        subprocess.run(command, cwd=cwd, check=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release", "rlearray-embed")
    if not os.path.exists(program):
        subprocess.run(["cmake", "--workflow", "--preset", "release"], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
    scratch_root = "/dev/shm" if os.path.isdir("/dev/shm") else None
    with tempfile.TemporaryDirectory(dir=scratch_root) as scratch:
        rng = random.Random(3)
        folder = os.path.join(scratch, "assets")
        everything = bytearray()
        for i in range(FILES):
            sub = os.path.join(folder, "d%02d" % (i % 20))
            os.makedirs(sub, exist_ok=True)
            data = file_bytes(rng, i)
            everything += data
            with open(os.path.join(sub, "f%04d.bin" % i), "wb") as f:
                f.write(data)
        single = os.path.join(scratch, "single.bin")
        with open(single, "wb") as f:
            f.write(everything)
        for storage in ("--raw", "--auto"):
            bundle = median_seconds([program, "--bundle=bundle", storage, "--directory=assets"], scratch)
            one = median_seconds([program, storage, "single.bin", "single_out"], scratch)
            print("%s: bundle of %d files of %d bytes %.3f s, one file of %d bytes %.3f s, ratio %.2f"
                  % (storage, FILES, FILE_SIZE, bundle, len(everything), one, bundle / one))


if __name__ == "__main__":
    main()
