// The files a command works on: the paths given, and with -r the regular
// files found below the folders given.
#ifndef QDXTOOL_INPUTS_H
#define QDXTOOL_INPUTS_H

#include <string>
#include <vector>

namespace qdxtool {

struct InputFile {
    std::string path;       // as given, or the folder given joined with the path below it
    std::string subfolder;  // the file's folder below the folder given ("" for a file given)
    std::string problem;    // not empty: the path can't be used, for this reason
};

// In the order given; a folder's files sorted by name, each subfolder's
// files at its place. Links to folders are not followed.
std::vector<InputFile> CollectInputs(const std::vector<std::string> &paths, bool recursive);

}  // namespace qdxtool

#endif
