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
    std::string skipped;    // not empty: the path is left out, for this reason (no failure)
};

// In the order given; a folder's files sorted by name, each subfolder's
// files at its place. Links met in folders are skipped, never followed (one
// planted in a shared folder could otherwise lead anywhere); a path given is
// followed. qdxtool's own temporaries in folders are passed over silently:
// another run may be writing them.
std::vector<InputFile> CollectInputs(const std::vector<std::string> &paths, bool recursive);

}  // namespace qdxtool

#endif
