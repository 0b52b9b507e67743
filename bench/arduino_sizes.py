#!/usr/bin/env python3
"""What each function of the Arduino library costs in a sketch on an Uno.

Builds one sketch a call with Debian's arduino-builder (arduino:avr:uno, the
IDE's flags: -Os, -flto, unused sections dropped), all of them holding the
same arrays (the examples' screen and texts, kept by volatile pointers) and
buffers, and a sketch without any call. Flash is what the call adds
(.text + .data) to the sketch without it. RAM is the static RAM it adds
(.data + .bss), and the stack: the sketch paints the free RAM, makes the
call with interrupts off, and simavr runs it to find the lowest byte
written (return addresses included), less the same for an empty call.

  python3 bench/arduino_sizes.py [--library DIR] [--embed PROGRAM]

DIR is the library folder the build makes (build/release/arduino/rlearray),
PROGRAM the rlearray-embed that packs the screen as LZ4 for the LZ4 calls
(build/release/rlearray-embed).
Prints a Markdown table.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

# The screen of the ScreenChecksum example, packed as LZ4 for the LZ4 calls.
SCREEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "arduino", "examples", "ScreenChecksum",
                      "screen.bin")

# The function and the code of its call, the result going into the volatile sink.
CALLS = [
    ("rle_unpacked_size_P", "sink = rle_unpacked_size_P(screen_p, SCREEN_SIZE);"),
    ("rle_unpack_P", "sink = rle_unpack_P(screen_p, SCREEN_SIZE, out, sizeof out);"),
    ("rle_lz4_unpack_P", "sink = rle_lz4_unpack_P(screen_lz4_p, SCREEN_LZ4_SIZE, out, sizeof out);"),
    ("rle_reader_init_P + rle_read_P",
     "rle_reader_P reader; long got; rle_reader_init_P(&reader, screen_p, SCREEN_SIZE);"
     " while ((got = rle_read_P(&reader, out, 32)) > 0) { sink += got; }"),
    ("texts_find (rle_asset_find_P)", "sink = (long)(size_t)texts_find(name_p);"),
    ("rle_asset_unpack_P", "sink = rle_asset_unpack_P(&texts_p[3], out, sizeof out);"),
    ("rle_asset_unpacked_size_P", "sink = rle_asset_unpacked_size_P(&texts_p[3]);"),
    ("rle_asset_name_P", "sink = (long)(size_t)rle_asset_name_P(&texts_p[3]);"),
    ("rle_unpacked_size", "sink = rle_unpacked_size(packed_copy, SCREEN_SIZE);"),
    ("rle_unpack", "sink = rle_unpack(packed_copy, SCREEN_SIZE, out, sizeof out);"),
    ("rle_lz4_unpack", "sink = rle_lz4_unpack(lz4_copy, SCREEN_LZ4_SIZE, out, sizeof out);"),
    ("rle_reader_init + rle_read",
     "rle_reader reader; long got; rle_reader_init(&reader, packed_copy, SCREEN_SIZE);"
     " while ((got = rle_read(&reader, out, 32)) > 0) { sink += got; }"),
]

SKETCH = r"""#include <rle_unpack.h>
#include <avr/interrupt.h>

#include "screen.h"
#include "screen_lz4.h"
#include "texts.h"

const unsigned char *volatile screen_p = screen;
const unsigned char *volatile screen_lz4_p = screen_lz4;
const rle_flash_asset *volatile texts_p = texts;
const char *volatile name_p = "rule.txt";
volatile long sink;
unsigned char out[1024];
unsigned char packed_copy[SCREEN_SIZE];
unsigned char lz4_copy[SCREEN_LZ4_SIZE];
extern char __bss_end;
static const unsigned char kPaint = 0xA5;

__attribute__((noinline)) static void measured(void) { CALL }

/* Paints the free RAM, below this frame, calls, and returns how deep below the frame the call wrote. */
__attribute__((noinline)) static unsigned int deepest(void) {
    char *low = &__bss_end;
    char *top = (char *)SP; /* the first free byte: the loops push nothing */
    char *p;
    for (p = low; p <= top; ++p) {
        *p = kPaint;
    }
    measured();
    for (p = low; p <= top && *(unsigned char *)p == kPaint; ++p) {
    }
    return (unsigned int)(top + 1 - p);
}

void setup() {
    unsigned int depth;
    memcpy_P(packed_copy, screen, SCREEN_SIZE);
    memcpy_P(lz4_copy, screen_lz4, SCREEN_LZ4_SIZE);
    /* What every sketch holds, whether its call reads it or not. */
    sink = (long)(size_t)out + (long)(size_t)screen_p + (long)(size_t)screen_lz4_p + (long)(size_t)texts_p +
           (long)(size_t)name_p;
    cli();
    depth = deepest();
    sei();
    Serial.begin(9600);
    Serial.print(F("stack "));
    Serial.println(depth);
    Serial.println(F("done"));
}

void loop() {}
"""


def run(command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs).stdout


def build(work, name, call, library, embed):
    sketch = os.path.join(work, name)
    os.makedirs(sketch)
    run([embed, "--lz4", "--form=string", "-o", sketch, SCREEN, "screen_lz4"])
    for example, files in (("ScreenChecksum", ("screen.h", "screen.array.c")),
                           ("BundleLookup", ("texts.h", "texts.array.c"))):
        for file in files:
            shutil.copy(os.path.join(library, "examples", example, file), sketch)
    with open(os.path.join(sketch, name + ".ino"), "w") as ino:
        ino.write(SKETCH.replace("CALL", call))
    build_path = os.path.join(work, name + "-build")
    os.makedirs(build_path)
    run(["arduino-builder", "-hardware", "/usr/share/arduino/hardware", "-hardware", "/usr/share/arduino-builder",
         "-tools", "/usr/share/arduino-builder", "-libraries", os.path.dirname(library), "-fqbn", "arduino:avr:uno",
         "-build-path", build_path, "-prefs=compiler.cpp.extra_flags=-DDECIMAL_DIG=17",
         os.path.join(sketch, name + ".ino")])
    elf = os.path.join(build_path, name + ".ino.elf")
    sections = dict((line.split()[0], int(line.split()[1])) for line in run(["avr-size", "-A", elf]).splitlines()
                    if line.startswith("."))
    serial = stack_of(elf)
    return sections.get(".text", 0) + sections.get(".data", 0), sections.get(".data", 0) + sections.get(".bss", 0), serial


def stack_of(elf):
    """Runs the sketch in simavr until it says done; the depth it printed."""
    process = subprocess.Popen(["simavr", "-m", "atmega328p", "-f", "16000000", elf], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
    depth = None
    try:
        for line in process.stdout:
            line = re.sub(r"\x1b\[[0-9;]*m", "", line)
            found = re.match(r"stack (\d+)", line)
            if found:
                depth = int(found.group(1))
            if line.startswith("done"):
                break
    finally:
        process.kill()
        process.wait()
    if depth is None:
        sys.exit(f"{elf} printed no stack depth")
    return depth


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", default="build/release/arduino/rlearray")
    parser.add_argument("--embed", default="build/release/rlearray-embed")
    arguments = parser.parse_args()
    library = os.path.abspath(arguments.library)
    embed = os.path.abspath(arguments.embed)
    with tempfile.TemporaryDirectory() as work:
        base_flash, base_ram, base_stack = build(work, "none", "", library, embed)
        print("| Function | Flash (bytes) | Static RAM (bytes) | Stack (bytes) |")
        print("|---|---:|---:|---:|")
        for index, (name, call) in enumerate(CALLS):
            flash, ram, stack = build(work, f"call{index}", call, library, embed)
            print(f"| `{name}` | {flash - base_flash} | {ram - base_ram} | {stack - base_stack} |")


if __name__ == "__main__":
    main()
