/*
 * Turns command-line paths into the list of files to convert, each carrying the subfolder below
 * its root that it was found in and either a problem, a skip reason or neither. CollectInputs
 * checks each named path. A folder named with recursion is walked by AddFolder, which sorts each
 * folder's entries so the order doesn't depend on the directory listing, leaves out qdxtool's own
 * temporaries, marks symbolic links as skipped and descends into subfolders, passing the growing
 * relative path along as `below`.
 */
#include "inputs.h"

#include "file_ops.h"
#include "files.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace qdxtool {

namespace {

// `folder` / `name` without the trailing separator an empty part would add.
fs::path Join(const fs::path &folder, const fs::path &name) {
    // Keeps a stray separator out of the result: Join("", "a") gives "a" rather than "/a", and
    // Join("root", "") gives "root" rather than "root/".
    if (name.empty()) return folder;
    if (folder.empty()) return name;
    return folder / name;
}

void AddFolder(const fs::path &root, const fs::path &below, std::vector<InputFile> *inputs) {
    const fs::path folder = Join(root, below);
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    // Any listing error ends the loop. The folder then becomes a single input with the error as
    // its problem, and entries gathered before the error are dropped.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    if (error) {
        inputs->push_back({folder.u8string(), below.u8string(), qdx::ErrorText(error), {}});
        return;
    }
    // Sorting by path makes the inputs, and so the reports, come in the same order on every run.
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry &a, const fs::directory_entry &b) { return a.path() < b.path(); });
    for (const auto &entry : entries) {
        const fs::path name = entry.path().filename();
        std::error_code ignored;
        // Temporaries left by this tool are dropped without any report.
        if (IsTemporaryName(name.u8string())) continue;
        // The link test comes first because the directory and regular-file tests follow links, so
        // links are never followed into. Entries of other types get no entry and no report.
        if (entry.is_symlink(ignored))
            inputs->push_back({Join(folder, name).u8string(), below.u8string(), {}, "symbolic link skipped"});
        else if (entry.is_directory(ignored))
            AddFolder(root, Join(below, name), inputs);
        else if (entry.is_regular_file(ignored))
            inputs->push_back({Join(folder, name).u8string(), below.u8string(), {}, {}});
    }
}

InputFile Refused(const std::string &path, const std::string &problem) {
    return {path, {}, problem, {}};
}

}  // namespace

std::vector<InputFile> CollectInputs(const std::vector<std::string> &paths, bool recursive) {
    std::vector<InputFile> inputs;
    for (const auto &path : paths) {
        std::error_code error;
        // fs::status follows links, so a link named on the command line to a regular file is
        // accepted, unlike links found inside a walked folder.
        const fs::file_status status = fs::status(fs::u8path(path), error);
        // not_found is tested before the error, since a missing path also sets `error`.
        if (status.type() == fs::file_type::not_found)
            inputs.push_back(Refused(path, "no such file or folder"));
        else if (error)
            inputs.push_back(Refused(path, qdx::ErrorText(error)));
        else if (fs::is_directory(status) && recursive)
            AddFolder(fs::u8path(path), {}, &inputs);
        else if (fs::is_directory(status))
            inputs.push_back(Refused(path, "is a folder (use -r to take the files in it)"));
        else if (!fs::is_regular_file(status))
            inputs.push_back(Refused(path, "not a regular file"));
        else
            inputs.push_back({path, {}, {}, {}});
    }
    return inputs;
}

}  // namespace qdxtool
