#!/usr/bin/env python3
"""rlearray-embed against the two converters, and what its outputs cost to compile.

Makes its inputs in a temporary folder (on /dev/shm where there is one):
random bytes of --size MiB, and a mixed asset of --packed-size MiB (noise
with runs, the asset of bench/targets.py). Then measures:

  generation  rlearray-embed --raw in each form against rawarray on the
              random bytes, and rlearray-embed --packed in each form against
              rlearray on the mixed asset: wall time (the best of --runs,
              the two taking turns) and peak memory (the most of any run,
              from GNU time's %M)
  compile     cc -O2 -c of NAME.array.c of each raw form (embed with the
              compilers that take it), with each compiler of --compilers, against a hand-written .incbin of the same
              bytes: wall time (the best of --runs) and peak memory
  cmake       with --cmake: `cmake --build` of a small project
              (bench/embed_build) that embeds the random bytes with
              raw_embed, against each given checkout of this project

Every output is checked: each compiled object holds the input's bytes, the
built program of the cmake section writes them back, and the packed
header's sizes are those of rlearray's output. A wrong byte or a failing
step fails the benchmark (exit status 1).

Targets: raw generation at most 2 x rawarray's time and 16 MiB of peak
memory; packing at most 1.5 x rlearray's time and its peak memory + 16 MiB.
They are printed with `met` or `NOT MET`; --check makes a missed one exit 1.

  python3 bench/embed.py [--size MiB] [--packed-size MiB] [--programs DIR]
                         [--compilers gcc,clang] [--runs N] [--compile-runs N] [--check]
                         [--json FILE] [--sections generation,compile]
                         [--cmake LABEL=SOURCE[:FORM,...]]...

--cmake builds and installs the checkout SOURCE (its release configuration)
in the temporary folder, then builds the consumer project against it once
per FORM (`default` passes none; without FORMs, only the default).
"""
import argparse
import datetime
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
from targets import mixed_asset  # noqa: E402

MIB = 1 << 20
FORMS = ("list", "string", "incbin", "embed")
NAME = "data"
RAW_TIME_RATIO = 2.0
RAW_PEAK_MIB = 16
PACKED_TIME_RATIO = 1.5
PACKED_EXTRA_PEAK_MIB = 16


class StepFailed(Exception):
    pass


def measure(command, cwd=None):
    """Runs command once; returns its wall time in seconds, the peak resident
    memory in KiB of the process or of any it waited for, and its output.

    GNU time measures the memory: a child of this process would count the
    interpreter's own memory, which it holds until it starts the program."""
    with tempfile.NamedTemporaryFile() as peak, tempfile.TemporaryFile() as output:
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name] + command, cwd=cwd,
                              stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT)
        elapsed = time.perf_counter() - start
        output.seek(0)
        text = output.read().decode(errors="replace")
        peak_text = peak.read().decode()
    if done.returncode != 0:
        why = peak_text.splitlines()[:-2]  # GNU time's own words, without the status and the peak
        raise StepFailed(f"{' '.join(command)} ended with {done.returncode}:\n{text}" + "".join(
            line + "\n" for line in why))
    return elapsed, int(peak_text.split()[-1]), text


def empty_folder(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


class Step:
    """A command measured from scratch: its output folder emptied before each run."""

    def __init__(self, command, folder, cwd=None):
        self.command, self.folder, self.cwd = command, folder, cwd
        self.seconds, self.peak_kib, self.output = None, 0, ""

    def run(self):
        empty_folder(self.folder)
        seconds, peak_kib, self.output = measure(self.command, self.cwd)
        self.seconds = seconds if self.seconds is None else min(self.seconds, seconds)
        self.peak_kib = max(self.peak_kib, peak_kib)


def in_turns(steps, runs):
    for _ in range(runs):
        for step in steps:
            step.run()


def target(name, value, limit, unit):
    return {"target": name, "value": round(value, 3), "limit": limit, "unit": unit, "met": value <= limit}


def header_defines(path):
    with open(path, encoding="utf-8") as f:
        return dict(re.findall(r"^#define (\w+) (\S+)", f.read(), re.M))


def check_packed_header(folder, form, packed_by_rlearray, asset_input):
    """The header's sizes must be those of rlearray's output."""
    packed_size = re.search(r"Output size: (\d+) bytes", packed_by_rlearray).group(1)
    defines = header_defines(os.path.join(folder, f"{NAME}.h"))
    expected = {"DATA_SIZE": packed_size, "DATA_UNPACKED_SIZE": str(os.path.getsize(asset_input)),
                "DATA_PACKED": "1"}
    found = {key: defines.get(key) for key in expected}
    if found != expected:
        raise StepFailed(f"packed {form}: the header says {found}, rlearray packed to {expected}")


def measure_generation(work, programs, raw_input, asset_input, runs):
    embed = os.path.join(programs, "rlearray-embed")
    rows, targets = [], []
    for storage, input_path, converter in (("raw", raw_input, "rawarray"), ("packed", asset_input, "rlearray")):
        for form in FORMS:
            folder = os.path.join(work, f"{storage}-{form}")
            measured = Step([embed, f"--{storage}", f"--form={form}", "-o", folder, input_path, NAME], folder)
            baseline_folder = folder + "-baseline"
            baseline = Step([os.path.join(programs, converter), input_path,
                             os.path.join(baseline_folder, f"{NAME}.c"), NAME], baseline_folder)
            in_turns([measured, baseline], runs)
            ratio = measured.seconds / baseline.seconds
            rows.append({"storage": storage, "form": form, "baseline": converter,
                         "seconds": measured.seconds, "baseline_seconds": baseline.seconds, "ratio": ratio,
                         "peak_kib": measured.peak_kib, "baseline_peak_kib": baseline.peak_kib})
            if storage == "raw":
                targets.append(target(f"raw {form}: time / rawarray's", ratio, RAW_TIME_RATIO, "x"))
                targets.append(target(f"raw {form}: peak memory", measured.peak_kib / 1024, RAW_PEAK_MIB, "MiB"))
            else:
                check_packed_header(folder, form, baseline.output, asset_input)
                targets.append(target(f"packed {form}: time / rlearray's", ratio, PACKED_TIME_RATIO, "x"))
                limit = round(baseline.peak_kib / 1024 + PACKED_EXTRA_PEAK_MIB, 1)
                targets.append(target(f"packed {form}: peak memory (rlearray's + {PACKED_EXTRA_PEAK_MIB})",
                                      measured.peak_kib / 1024, limit, "MiB"))
    return rows, targets


def hand_written_incbin(path, input_path):
    """A C file whose one top-level asm statement puts the input in .rodata as NAME."""
    with open(path, "w", encoding="utf-8") as f:
        f.write(f'__asm__(".section .rodata\\n"\n'
                f'        ".globl {NAME}\\n"\n'
                f'        ".type {NAME}, @object\\n"\n'
                f'        "{NAME}:\\n"\n'
                f'        ".incbin \\"{input_path}\\"\\n"\n'
                f'        ".size {NAME}, . - {NAME}\\n"\n'
                f'        ".previous\\n");\n')


def takes_embed(compiler, work):
    """Whether compiler takes #embed, asked of the compiler."""
    probe = os.path.join(work, "embed-probe.c")
    with open(probe, "w", encoding="utf-8") as f:
        f.write("#if !defined(__has_embed)\n#error no #embed\n#endif\n")
    return subprocess.run([compiler, "-fsyntax-only", probe], capture_output=True, check=False).returncode == 0


def measure_compile(work, compilers, raw_input, runs):
    """Compiles the definitions the generation section left in raw-FORM/
    (the embed form only with a compiler that takes #embed)."""
    with open(raw_input, "rb") as f:
        expected = f.read()
    sources = [(form, os.path.join(work, f"raw-{form}", f"{NAME}.array.c")) for form in FORMS]
    incbin_folder = os.path.join(work, "hand-incbin")
    empty_folder(incbin_folder)
    sources.append(("hand-written .incbin", os.path.join(incbin_folder, f"{NAME}.c")))
    hand_written_incbin(sources[-1][1], raw_input)
    rows = []
    for compiler in compilers:
        baseline = None
        embeds = takes_embed(compiler, work)
        for form, source in reversed(sources):
            if form == "embed" and not embeds:
                continue
            folder = os.path.dirname(source)
            obj = os.path.join(work, "object.o")
            best, peak = None, 0
            for _ in range(runs):
                if os.path.exists(obj):
                    os.remove(obj)
                seconds, peak_kib, _ = measure([compiler, "-O2", "-c", source, "-o", obj], cwd=folder)
                best = seconds if best is None else min(best, seconds)
                peak = max(peak, peak_kib)
            with open(obj, "rb") as f:
                if expected not in f.read():
                    raise StepFailed(f"{compiler}: the object of {source} does not hold the input's bytes")
            os.remove(obj)
            row = {"compiler": compiler, "form": form, "seconds": best, "peak_kib": peak}
            if baseline is None:
                baseline = row
            row["time_ratio"] = best / baseline["seconds"]
            row["peak_ratio"] = peak / baseline["peak_kib"]
            rows.append(row)
    return rows


def cmake_build(text):
    label, sep, rest = text.partition("=")
    if not sep or not label:
        raise argparse.ArgumentTypeError(f"{text}: expected LABEL=SOURCE[:FORM,...]")
    source, _, forms = rest.partition(":")
    return label, os.path.abspath(source), forms.split(",") if forms else ["default"]


def install_checkout(work, label, source):
    build = os.path.join(work, f"{label}-build")
    prefix = os.path.join(work, f"{label}-prefix")
    for command in (["cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DRLEARRAY_TESTS=OFF"],
                    ["cmake", "--build", build, "-j4"],
                    ["cmake", "--install", build, "--prefix", prefix]):
        measure(command)
    return prefix


def measure_cmake(work, builds, raw_input, runs):
    with open(raw_input, "rb") as f:
        expected = f.read()
    project = os.path.join(ROOT, "bench", "embed_build")
    rows = []
    for label, source, forms in builds:
        prefix = install_checkout(work, label, source)
        for form in forms:
            build = os.path.join(work, f"{label}-{form}-consumer")
            configure = ["cmake", "-S", project, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                         "-DCMAKE_C_COMPILER=gcc", "-DCMAKE_C_FLAGS_RELEASE=-O2", f"-DCMAKE_PREFIX_PATH={prefix}",
                         f"-DCONSUMER_INPUT={raw_input}", f"-DCONSUMER_FORM={'' if form == 'default' else form}"]
            best, peak = None, 0
            for _ in range(runs):
                shutil.rmtree(build, ignore_errors=True)
                measure(configure)
                seconds, peak_kib, _ = measure(["cmake", "--build", build])
                best = seconds if best is None else min(best, seconds)
                peak = max(peak, peak_kib)
            written = os.path.join(work, "written.bin")
            measure([os.path.join(build, "consumer"), written])
            with open(written, "rb") as f:
                if f.read() != expected:
                    raise StepFailed(f"cmake {label} {form}: the program's array is not the input")
            os.remove(written)
            shutil.rmtree(build)
            rows.append({"checkout": label, "form": form, "seconds": best, "peak_kib": peak})
    return rows


def mib(kib):
    return f"{kib / 1024:.1f}"


def print_table(title, header, rows):
    print(f"\n{title}\n")
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for row in rows:
        print("| " + " | ".join(row) + " |")


def report(results):
    slow = ""
    if "compile" in results or "cmake" in results:
        slow = f" ({results['compile_runs']} of each compile and build)"
    print(f"{results['date']}, {results['cores']} cores, load average {results['load_before']} before and "
          f"{results['load_after']} after; the best time of {results['runs']} runs{slow}, the most memory of any")
    if "generation" in results:
        print_table(f"Generation ({results['size_mib']} MiB of random bytes for raw, "
                    f"{results['packed_size_mib']} MiB mixed asset for packed)",
                    ["rlearray-embed", "s", "peak MiB", "against", "s", "peak MiB", "time ratio"],
                    [[f"--{r['storage']} --form={r['form']}", f"{r['seconds']:.3f}", mib(r["peak_kib"]),
                      r["baseline"], f"{r['baseline_seconds']:.3f}", mib(r["baseline_peak_kib"]),
                      f"{r['ratio']:.2f}"] for r in results["generation"]])
    if "compile" in results:
        print_table(f"Compiling {NAME}.array.c of the raw forms ({results['size_mib']} MiB, -O2 -c)",
                    ["compiler", "form", "s", "peak MiB", "time / .incbin's", "memory / .incbin's"],
                    [[r["compiler"], r["form"], f"{r['seconds']:.2f}", mib(r["peak_kib"]),
                      f"{r['time_ratio']:.1f}", f"{r['peak_ratio']:.1f}"] for r in results["compile"]])
    if "cmake" in results:
        print_table(f"cmake --build of a target embedding {results['size_mib']} MiB with raw_embed (gcc -O2)",
                    ["checkout", "FORM", "s", "peak MiB"],
                    [[r["checkout"], r["form"], f"{r['seconds']:.2f}", mib(r["peak_kib"])]
                     for r in results["cmake"]])
    if results["targets"]:
        print_table("Targets", ["target", "value", "limit", ""],
                    [[t["target"], f"{t['value']:.2f} {t['unit']}", f"{t['limit']} {t['unit']}",
                      "met" if t["met"] else "NOT MET"] for t in results["targets"]])


def load_average():
    return "{:.1f}".format(os.getloadavg()[0])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--size", type=int, default=20, help="MiB of random bytes (default 20)")
    parser.add_argument("--packed-size", type=int, default=48, help="MiB of the mixed asset (default 48)")
    parser.add_argument("--programs", default=os.path.join(ROOT, "build", "release"),
                        help="folder of rlearray, rawarray and rlearray-embed (default build/release)")
    parser.add_argument("--compilers", default="gcc,clang", help="comma-separated (default gcc,clang)")
    parser.add_argument("--runs", type=int, default=3, help="runs of each step (default 3)")
    parser.add_argument("--compile-runs", type=int,
                        help="runs of each compile and cmake build, which take long (default: --runs)")
    parser.add_argument("--sections", default="generation,compile",
                        help="of generation,compile (default both; compile needs generation)")
    parser.add_argument("--cmake", type=cmake_build, action="append", default=[],
                        metavar="LABEL=SOURCE[:FORM,...]", help="add the cmake section for this checkout")
    parser.add_argument("--json", help="write the figures to this file as well")
    parser.add_argument("--check", action="store_true", help="exit 1 when a target is missed")
    args = parser.parse_args()
    sections = set(args.sections.split(",")) if args.sections else set()
    if "compile" in sections and "generation" not in sections:
        parser.error("the compile section compiles what the generation section wrote")
    if args.compile_runs is None:
        args.compile_runs = args.runs
    if min(args.runs, args.compile_runs, args.size, args.packed_size) < 1:
        parser.error("--runs, --compile-runs, --size and --packed-size must be at least 1")
    programs = os.path.abspath(args.programs)

    results = {"date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
               "cores": os.cpu_count(), "load_before": load_average(), "runs": args.runs,
               "compile_runs": args.compile_runs,
               "size_mib": args.size, "packed_size_mib": args.packed_size, "targets": []}
    shm = "/dev/shm" if os.path.isdir("/dev/shm") else None
    work = tempfile.mkdtemp(prefix="embed-bench-", dir=shm)
    try:
        raw_input = os.path.join(work, "random.bin")
        with open(raw_input, "wb") as f:
            f.write(random.Random(1).randbytes(args.size * MIB))
        if "generation" in sections:
            asset_input = os.path.join(work, "asset.bin")
            with open(asset_input, "wb") as f:
                f.write(mixed_asset(args.packed_size * MIB, 1))
            results["generation"], results["targets"] = measure_generation(work, programs, raw_input,
                                                                           asset_input, args.runs)
        if "compile" in sections:
            results["compile"] = measure_compile(work, args.compilers.split(","), raw_input, args.compile_runs)
        if args.cmake:
            results["cmake"] = measure_cmake(work, args.cmake, raw_input, args.compile_runs)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    results["load_after"] = load_average()

    report(results)
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(results, f, indent=2)
            f.write("\n")
    missed = [t["target"] for t in results["targets"] if not t["met"]]
    return 1 if args.check and missed else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except StepFailed as error:
        print(f"embed.py: {error}", file=sys.stderr)
        sys.exit(1)
