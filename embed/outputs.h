// The files a run writes, for a single file and a bundle alike: their paths,
// the check that none of them is an input or another of them, and their
// writing aside and renaming into place in one order.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "options.h"
#include "output_folder.h"
#include "result.h"

namespace embed {

// Empty where the run writes no such file.
struct OutputPaths {
    std::string definition;
    std::string bin;
    std::string depfile;
    std::string header;
};

// folder/name, as the user wrote folder.
std::string joined(const std::string &folder, const std::string &name);

// The outputs of options: NAME.array.c, NAME.bin for the incbin and embed
// forms, the depfile if asked for, NAME.h.
OutputPaths output_paths(const Options &options);

// The temporary beside path, in the same folder: .NAME.ext.rlearray-embed-tmp,
// or a shorter name where that would be too long for the folder to hold.
std::string temporary_for(const std::string &path);

// Refuses, in one line, an output that names one of the inputs or another
// output (the same file where it exists, the same path otherwise), and a
// depfile that is a folder. Nothing is written before it passes.
converter::Status check_outputs(const OutputPaths &paths, std::span<const std::string> inputs);

// Every output written aside; put in place in one order, the same for a file
// and a bundle: the definition, then NAME.bin, then the depfile, then the
// header. A definition always comes before the bytes it reads, and the header
// last: a run stopped between two renames leaves a header whose run token the
// definition beside it refuses, never an old definition reading new bytes.
// Whatever is still aside when the set goes is removed; the set holds the
// output folder's lock for as long as it lives.
class OutputSet {
public:
    // Takes the lock on folder ("" for the working folder), then removes what
    // a killed run left aside there.
    static converter::Result<OutputSet> claim(OutputPaths paths, const std::string &folder);
    converter::Result<AsideFile *> start_definition() { return start(definition_, paths_.definition); }
    // The definition written so far is removed, to be started again.
    void drop_definition() { definition_.reset(); }
    converter::Status write_definition(std::string_view text) {
        return whole(definition_, paths_.definition, text);
    }
    converter::Result<AsideFile *> start_bin() { return start(bin_, paths_.bin); }
    converter::Status write_depfile(std::string_view text) { return whole(depfile_, paths_.depfile, text); }
    converter::Status write_header(std::string_view text) { return whole(header_, paths_.header, text); }
    // Everything written is closed: into place, each unless it holds its
    // bytes already (its time kept then).
    converter::Status settle();

    const OutputPaths &paths() const { return paths_; }

private:
    OutputSet(FolderLock lock, OutputPaths paths) : lock_(std::move(lock)), paths_(std::move(paths)) {}
    converter::Status remove_stale() const;
    static converter::Result<AsideFile *> start(std::optional<AsideFile> &file, const std::string &path);
    static converter::Status whole(std::optional<AsideFile> &file, const std::string &path,
                                   std::string_view text);

    // First, so that it goes last, after whatever is still aside.
    FolderLock lock_;
    OutputPaths paths_;
    std::optional<AsideFile> definition_;
    std::optional<AsideFile> bin_;
    std::optional<AsideFile> depfile_;
    std::optional<AsideFile> header_;
};

} // namespace embed
