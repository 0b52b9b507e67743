#!/usr/bin/env python3
"""The unpacker on the machines it is written for: code bytes and speed.

Makes a mixed asset (stretches of noise, each followed by a run of zeros, of
255 or of another byte), packs it with rlearray and measures rle_unpack; makes
a text (words of a small vocabulary, unevenly drawn, in lines) and its LZ4
array (liblz4's level-12 block under the LZ4 header, by targets/lz4_array.c)
and measures rle_lz4_unpack beside a memcpy of the text; with each toolchain
that is installed:

  6502       cc65 -Oirs, cycles counted by sim65 -c, code from the map file
  AVR        avr-gcc -Os (ATmega1284P), cycles counted by Timer 1 at the CPU
             clock in simavr, code from avr-size
  Cortex-M0  arm-none-eabi-gcc -Os, code from arm-none-eabi-size
  x86-64     the host's gcc -O2, GB/s on 16 MiB, warm, the best of 30 rounds in CPU time;
             rle_lz4_unpack side by side with liblz4's LZ4_decompress_safe

Code bytes are what a call adds to a program linked with unused sections
dropped: the program with the call less the same program without it, less
the C library's memcpy, memset and memchr that the call pulls in. On the AVR
rle_unpack is also measured in a program with no .bss (targets/alone.c),
against that program without the unpacker, where a .bss of the unpacker's
own would bring in avr-libc's clearing of it. Cycles are
per unpacked byte, the step alone (the timer's own cost, or on the 6502 the
whole run of the program without the step, taken off).

Prints the figures as a Markdown table, then each target with `met` or
`NOT MET`. The exit status is 1 when a step gives wrong bytes or a build
fails, and with --strict also when a target is not met.

  python3 bench/targets.py [--unpack DIR] [--rlearray PROGRAM] [--strict]

--unpack measures another copy of the unpacker (rle_unpack.c,
rle_lz4_unpack.c, rle_unpack.h and, if there, rle_unpack_6502.s and
rle_lz4_unpack_6502.s), such as an older one.
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HERE = os.path.join(ROOT, "bench", "targets")
SMALL_SIZE = 4096
HOST_SIZE = 16 << 20
LIBRARY = ("memcpy", "memset", "memchr")


def mixed_asset(size, seed):
    """Noise of 8 to 71 bytes, then a run of 4 to 199 zeros, 4 to 99 of 255 or
    4 to 47 of another byte, over and over: about two fifths noise."""
    rng = random.Random(seed)
    parts, total = [], 0
    while total < size:
        parts.append(rng.randbytes(rng.randrange(8, 72)))
        kind = rng.randrange(3)
        if kind == 0:
            parts.append(bytes(rng.randrange(4, 200)))
        elif kind == 1:
            parts.append(b"\xff" * rng.randrange(4, 100))
        else:
            parts.append(bytes([rng.randrange(1, 255)]) * rng.randrange(4, 48))
        total += len(parts[-2]) + len(parts[-1])
    return b"".join(parts)[:size]


def text_asset(size, seed):
    """Words of a small vocabulary, drawn unevenly, in lines of about 70."""
    rng = random.Random(seed)
    words = ("the of and to in a is that for it as with be on not this by are licence work software "
             "program copyright provided terms source distribute warranty under without any other may "
             "such notice conditions").split()
    out, length, column = [], 0, 0
    while length < size:
        word = words[min(int(rng.expovariate(0.12)), len(words) - 1)]
        column += len(word) + 1
        out.append(word + ("\n" if column > 70 else " "))
        length += len(word) + 1
        column = 0 if column > 70 else column
    return "".join(out).encode()[:size]


def run(command, **kwargs):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)
    if result.returncode != 0 and not kwargs.get("check_none"):
        raise RuntimeError(f"{' '.join(command)} ended with {result.returncode}:\n{result.stdout}")
    return result.stdout


def find_rlearray(given):
    if given:
        return given
    for preset in ("test", "release", "bench"):
        path = os.path.join(ROOT, "build", preset, "rlearray")
        if os.access(path, os.X_OK):
            return path
    subprocess.run(["cmake", "--workflow", "--preset", "release"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(ROOT, "build", "release", "rlearray")


def pack(rlearray, raw, work, name):
    """The packed bytes, as rlearray writes them into C source."""
    source, target = os.path.join(work, name + ".bin"), os.path.join(work, name + ".c")
    with open(source, "wb") as f:
        f.write(raw)
    run([rlearray, source, target, name])
    with open(target) as f:
        text = f.read()
    return bytes(int(n) for n in re.findall(r"\d+", text[text.index("={") + 2:]))


def lz4_array(raw, work, name):
    """The LZ4 array of raw, made with liblz4 by targets/lz4_array.c."""
    tool = os.path.join(work, "lz4_array")
    if not os.path.exists(tool):
        run(["gcc", "-O2", os.path.join(HERE, "lz4_array.c"), "-o", tool, "-llz4"])
    source, target = os.path.join(work, name + ".raw"), os.path.join(work, name + ".lz4")
    with open(source, "wb") as f:
        f.write(raw)
    run([tool, source, target])
    with open(target, "rb") as f:
        return f.read()


def c_array(name, data):
    rows = ",\n".join(",".join(str(b) for b in data[i:i + 32]) for i in range(0, len(data), 32))
    return f"static const unsigned char {name}[] = {{\n{rows}}};\n"


def write_asset_header(work, raw, packed, lz4):
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "asset.h"), "w") as f:
        f.write(f"#define ASSET_SIZE {len(raw)}U\n")
        f.write(c_array("asset_raw", raw))
        f.write(c_array("asset_packed", packed))
        f.write(c_array("asset_lz4", lz4))


def library_bytes(symbols):
    return sum(symbols.get(name, 0) for name in LIBRARY)


def symbol_sizes(nm, program):
    """Sizes of the text symbols: their own when given, else the distance to
    the next symbol (avr-libc's assembly functions carry none)."""
    lines = run([nm, "-n", "-S", program]).splitlines()
    entries = []
    for line in lines:
        fields = line.split()
        if len(fields) == 4 and fields[2] in "Tt":
            entries.append((int(fields[0], 16), int(fields[1], 16), fields[3]))
        elif len(fields) == 3 and fields[1] in "TtW":
            entries.append((int(fields[0], 16), None, fields[2]))
    sizes = {}
    for i, (address, size, name) in enumerate(entries):
        if size is None:
            later = [a for a, _, _ in entries[i + 1:] if a > address]
            size = later[0] - address if later else 0
        sizes[name] = max(sizes.get(name, 0), size)
    return sizes


class Gcc:
    """A gcc target: programs linked with unused sections dropped."""

    def __init__(self, prefix, flags, work, unpack):
        self.prefix, self.flags, self.work, self.unpack = prefix, flags, work, unpack

    def build(self, variant):
        program = os.path.join(self.work, f"{self.prefix}bench{variant}.elf")
        run([self.prefix + "gcc", "-std=c89", *self.flags, "-ffunction-sections", "-fdata-sections",
             "-Wl,--gc-sections", f"-DVARIANT={variant}", "-I", self.work, "-I", self.unpack,
             os.path.join(HERE, "target_bench.c"), os.path.join(self.unpack, "rle_unpack.c"),
             os.path.join(self.unpack, "rle_lz4_unpack.c"), "-o", program])
        return program

    def code(self, program):
        text = int(run([self.prefix + "size", program]).splitlines()[1].split()[0])
        return text - library_bytes(symbol_sizes(self.prefix + "nm", program))

    def code_bytes(self, variant, baseline):
        return self.code(self.build(variant)) - self.code(baseline)


def avr_cycles(program, variant):
    output = re.sub(r"\x1b\[[0-9;]*m", "", run(["timeout", "120", "simavr", "-m", "atmega1284p",
                                                 "-f", "16000000", program]))
    found = re.search(r"(\d+)([ !])\.", output)
    if not found or found.group(2) != " ":
        raise RuntimeError(f"AVR variant {variant} gave wrong bytes or no count:\n{output}")
    return int(found.group(1))


def measure_avr(work, unpack, text_work):
    gcc = Gcc("avr-", ["-mmcu=atmega1284p", "-Os"], work, unpack)
    figures = {}
    baseline = gcc.build(0)
    cycles = {}
    for variant in range(4):
        program = baseline if variant == 0 else gcc.build(variant)
        cycles[variant] = avr_cycles(program, variant)
        if variant >= 2:
            figures[f"code{variant}"] = gcc.code(program) - gcc.code(baseline)
    for variant in (1, 2, 3):
        figures[f"speed{variant}"] = (cycles[variant] - cycles[0]) / SMALL_SIZE
    # rle_unpack in a program with no other .bss, against the same program
    # without the unpacker.
    alone = []
    for call, sources in ((0, []), (1, [os.path.join(unpack, "rle_unpack.c")])):
        alone.append(os.path.join(work, f"alone{call}.elf"))
        run(["avr-gcc", "-std=c89", *gcc.flags, "-ffunction-sections", "-fdata-sections", "-Wl,--gc-sections",
             f"-DCALL={call}", "-I", work, "-I", unpack, os.path.join(HERE, "alone.c"), *sources, "-o", alone[-1]])
    figures["code_alone"] = gcc.code(alone[1]) - gcc.code(alone[0])
    # rle_lz4_unpack on the text, against the baseline and a memcpy of it.
    text = Gcc("avr-", gcc.flags, text_work, unpack)
    text_cycles = {variant: avr_cycles(text.build(variant), variant) for variant in (0, 1, 5)}
    figures["lz4_memcpy"] = (text_cycles[1] - text_cycles[0]) / SMALL_SIZE
    figures["lz4_speed"] = (text_cycles[5] - text_cycles[0]) / SMALL_SIZE
    figures["lz4_code"] = text.code_bytes(5, text.build(0))
    return figures


def measure_m0(work, unpack):
    gcc = Gcc("arm-none-eabi-", ["-mcpu=cortex-m0", "-mthumb", "-Os", "--specs=nano.specs",
                                 "--specs=nosys.specs"], work, unpack)
    baseline = gcc.build(0)
    figures = {f"code{variant}": gcc.code_bytes(variant, baseline) for variant in (2, 3)}
    figures["lz4_code"] = gcc.code_bytes(5, baseline)
    return figures


def cc65_code(map_path):
    """CODE, RODATA and DATA of the program, less the library's memcpy,
    memset and memchr modules."""
    with open(map_path) as f:
        text = f.read()
    total = 0
    segments = text[text.index("Segment list:"):]
    for name in ("CODE", "RODATA", "DATA"):
        found = re.search(rf"^{name}\s+\S+\s+\S+\s+([0-9A-F]+)", segments, re.M)
        total += int(found.group(1), 16) if found else 0
    modules = text[:text.index("Segment list:")]
    for module in LIBRARY:
        block = re.search(rf"^{module}\.o \([^)]*\):\n((?:\s+\S+\s+Offs=.*\n)+)", modules, re.M)
        if block:
            for segment, size in re.findall(r"^\s+(\S+)\s+Offs=\S+\s+Size=([0-9A-F]+)", block.group(1), re.M):
                if segment in ("CODE", "RODATA", "DATA"):
                    total -= int(size, 16)
    return total


def run_6502(work, unpack, builds):
    """Cycles and code of each variant, given as (C variant, unpacker sources)."""
    cycles, code = {}, {}
    for variant, (c_variant, sources) in builds.items():
        program = os.path.join(work, f"bench6502_{variant}")
        objects = []
        for source in [os.path.join(HERE, "target_bench.c"), *[os.path.join(unpack, s) for s in sources]]:
            objects.append(os.path.join(work, f"{variant}_{os.path.basename(source)}.o"))
            run(["cl65", "-c", "-t", "sim6502", "-Oirs", f"-DVARIANT={c_variant}",
                 "-I", work, "-I", unpack, "-o", objects[-1], source])
        run(["cl65", "-t", "sim6502", "-m", program + ".map", "-o", program, *objects])
        result = subprocess.run(["sim65", "-c", program], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True)
        if result.returncode != 0:
            raise RuntimeError(f"6502 variant {variant} gave wrong bytes:\n{result.stdout}")
        cycles[variant] = int(re.search(r"(\d+) cycles", result.stdout).group(1))
        code[variant] = cc65_code(program + ".map")
    return cycles, code


def measure_6502(work, unpack, text_work):
    builds = {0: (0, []), 1: (1, []), 2: (2, ["rle_unpack.c"]), 3: (3, ["rle_unpack.c"])}
    if os.path.exists(os.path.join(unpack, "rle_unpack_6502.s")):
        builds[4] = (2, ["rle_unpack_6502.s"])
    cycles, code = run_6502(work, unpack, builds)
    figures = {}
    for variant in builds:
        if variant:
            figures[f"speed{variant}"] = (cycles[variant] - cycles[0]) / SMALL_SIZE
            figures[f"code{variant}"] = code[variant] - code[0]
    # rle_lz4_unpack on the text, in C and in assembly.
    builds = {0: (0, []), 1: (1, []), 5: (5, ["rle_lz4_unpack.c"])}
    if os.path.exists(os.path.join(unpack, "rle_lz4_unpack_6502.s")):
        builds[6] = (5, ["rle_lz4_unpack_6502.s"])
    cycles, code = run_6502(text_work, unpack, builds)
    figures["lz4_memcpy"] = (cycles[1] - cycles[0]) / SMALL_SIZE
    for variant, name in ((5, "lz4_c"), (6, "lz4_asm")):
        if variant in builds:
            figures[f"{name}_speed"] = (cycles[variant] - cycles[0]) / SMALL_SIZE
            figures[f"{name}_code"] = code[variant] - code[0]
    return figures


def measure_host(work, unpack, rlearray):
    raw = mixed_asset(HOST_SIZE, 7)
    packed = pack(rlearray, raw, work, "host_asset")
    with open(os.path.join(work, "host.packed"), "wb") as f:
        f.write(packed)
    with open(os.path.join(work, "host.raw"), "wb") as f:
        f.write(raw)
    lz4_array(text_asset(HOST_SIZE, 9), work, "host_text")
    program = os.path.join(work, "host_bench")
    run(["gcc", "-O2", "-I", unpack, os.path.join(HERE, "host_bench.c"), os.path.join(unpack, "rle_unpack.c"),
         os.path.join(unpack, "rle_lz4_unpack.c"), "-o", program, "-llz4"])
    output = run([program, *(os.path.join(work, name)
                             for name in ("host.packed", "host.raw", "host_text.lz4", "host_text.raw"))])
    speeds = dict((name, float(value)) for name, value in (line.split() for line in output.splitlines()))
    return {"speed1": speeds["memcpy"], "speed2": speeds["rle_unpack"], "speed3": speeds["rle_read_64"],
            "speed5": speeds["rle_read_4096"], "lz4_safe": speeds["lz4_decompress_safe"],
            "lz4_speed": speeds["rle_lz4_unpack"]}


def check_figure(checks, target, what, value, limit, at_most=True):
    """Adds the line saying whether the figure meets its target, if it was measured."""
    if value is not None:
        met = value <= limit if at_most else value >= limit
        checks.append(f"{target}: {what} {value:.2f} {'≤' if at_most else '≥'} {limit}: "
                      f"{'met' if met else 'NOT MET'}")


def ratio_of(figures, a, b):
    return figures[a] / figures[b] if a in figures and b in figures else None


def fmt(value, unit=""):
    if value is None:
        return "–"
    return f"{value:,.1f}{unit}" if isinstance(value, float) else f"{value:,}{unit}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--unpack", default=os.path.join(ROOT, "unpack"))
    parser.add_argument("--rlearray")
    parser.add_argument("--strict", action="store_true")
    args = parser.parse_args()
    unpack = os.path.abspath(args.unpack)
    rlearray = find_rlearray(args.rlearray)

    work = tempfile.mkdtemp(prefix="unpack-targets-")
    try:
        raw = mixed_asset(SMALL_SIZE, 3)
        packed = pack(rlearray, raw, work, "asset")
        write_asset_header(work, raw, packed, lz4_array(raw, work, "asset"))
        text = text_asset(SMALL_SIZE, 5)
        text_work = os.path.join(work, "text")
        text_lz4 = lz4_array(text, work, "text")
        # Run-length packing does not pay on text: an empty array stands in.
        write_asset_header(text_work, text, bytes(4), text_lz4)
        results = {}
        for name, tool, measure in (("6502", "sim65", lambda: measure_6502(work, unpack, text_work)),
                                    ("AVR", "simavr", lambda: measure_avr(work, unpack, text_work)),
                                    ("Cortex-M0", "arm-none-eabi-gcc", lambda: measure_m0(work, unpack)),
                                    ("x86-64", "gcc", lambda: measure_host(work, unpack, rlearray))):
            if name == "x86-64" and os.uname().machine != "x86_64":
                continue
            if shutil.which(tool) is None:
                print(f"{name}: {tool} not installed, left out")
                continue
            results[name] = measure()
    finally:
        shutil.rmtree(work)

    print(f"Mixed asset: {SMALL_SIZE} bytes packed to {len(packed)} on the small machines, "
          f"{HOST_SIZE >> 20} MiB on the host.\n")
    print("| target | memcpy | rle_unpack | rle_read, 64-byte pieces | rle_read, 4 KiB pieces | "
          "assembly rle_unpack | code: rle_unpack | code: rle_reader_init + rle_read | code: assembly |")
    print("|---|---|---|---|---|---|---|---|---|")
    checks = []
    for name, r in results.items():
        host = name == "x86-64"
        unit = " GB/s" if host else " c/B"
        memcpy = r.get("speed1")

        def speed(key):
            value = r.get(key)
            if value is None:
                return "–"
            ratio = value / memcpy if memcpy else None
            return f"{fmt(value, unit)} ({ratio:.2f}×)" if ratio else fmt(value, unit)

        print(f"| {name} | {fmt(memcpy, unit)} | {speed('speed2')} | {speed('speed3')} | {speed('speed5')} | "
              f"{speed('speed4')} | {fmt(r.get('code2'))} | {fmt(r.get('code3'))} | {fmt(r.get('code4'))} |")

        def check(what, value, limit, at_most=True):
            check_figure(checks, name, what, value, limit, at_most)

        def ratio(a, b):
            return ratio_of(r, a, b)

        if host:
            check("rle_unpack / memcpy throughput", ratio("speed2", "speed1"), 0.22, at_most=False)
            check("rle_read 4 KiB time / rle_unpack's", ratio("speed2", "speed5"), 1.5)
            check("rle_read 64 B time / rle_unpack's", ratio("speed2", "speed3"), 3)
        elif name == "AVR":
            check("rle_unpack / memcpy cycles", ratio("speed2", "speed1"), 1.25)
            check("rle_unpack code bytes", r.get("code2"), 320)
            check("rle_unpack code bytes in a program with no other .bss", r.get("code_alone"), 320)
            check("rle_read 64 B / rle_unpack cycles", ratio("speed3", "speed2"), 2)
        elif name == "Cortex-M0":
            check("rle_unpack code bytes", r.get("code2"), 200)
            check("rle_reader_init + rle_read code bytes", r.get("code3"), 440)
        elif name == "6502":
            check("C rle_unpack cycles per byte", r.get("speed2"), 70)
            check("rle_read 64 B / C rle_unpack cycles", ratio("speed3", "speed2"), 3)
            check("assembly rle_unpack / memcpy cycles", ratio("speed4", "speed1"), 1.5)
            check("assembly rle_unpack code bytes", r.get("code4"), 400)
    print(f"\nText: {SMALL_SIZE} bytes in an LZ4 array of {len(text_lz4)} on the small machines, "
          f"{HOST_SIZE >> 20} MiB on the host.\n")
    print("| target | memcpy | rle_lz4_unpack in C | assembly rle_lz4_unpack | LZ4_decompress_safe | "
          "code: rle_lz4_unpack in C | code: assembly |")
    print("|---|---|---|---|---|---|---|")
    for name, r in results.items():
        unit = " GB/s" if name == "x86-64" else " c/B"
        memcpy = r.get("lz4_memcpy", r.get("speed1") if name == "x86-64" else None)
        speed_c = r.get("lz4_speed", r.get("lz4_c_speed"))
        code_c = r.get("lz4_code", r.get("lz4_c_code"))
        print(f"| {name} | {fmt(memcpy, unit)} | {fmt(speed_c, unit)} | {fmt(r.get('lz4_asm_speed'), unit)} | "
              f"{fmt(r.get('lz4_safe'), unit)} | {fmt(code_c)} | {fmt(r.get('lz4_asm_code'))} |")
        if name == "x86-64":
            check_figure(checks, name, "rle_lz4_unpack / LZ4_decompress_safe throughput",
                         ratio_of(r, "lz4_speed", "lz4_safe"), 0.8, at_most=False)
        elif name == "AVR":
            check_figure(checks, name, "rle_lz4_unpack cycles per byte on text", r.get("lz4_speed"), 20)
            check_figure(checks, name, "rle_lz4_unpack code bytes", r.get("lz4_code"), 400)
        elif name == "Cortex-M0":
            check_figure(checks, name, "rle_lz4_unpack code bytes", r.get("lz4_code"), 260)
        elif name == "6502":
            check_figure(checks, name, "assembly rle_lz4_unpack / memcpy cycles",
                         ratio_of(r, "lz4_asm_speed", "lz4_memcpy"), 2.5)
            check_figure(checks, name, "assembly rle_lz4_unpack code bytes", r.get("lz4_asm_code"), 300)
    print()
    for line in checks:
        print(line)
    if args.strict and any("NOT MET" in line for line in checks):
        sys.exit(1)


if __name__ == "__main__":
    try:
        main()
    except RuntimeError as error:
        print(error, file=sys.stderr)
        sys.exit(1)
