// Files of the kinds users pack, generated the same way on every run: text, a
// sprite sheet, a font-like table, code-like bytes, runs and random bytes.
// The codecs' tests hold their packers and unpackers to them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct SampleFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// Each kind once, some tens of kilobytes each.
std::vector<SampleFile> sample_files();

} // namespace testing_support
