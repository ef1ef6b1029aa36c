// One file packed or unpacked: where its output goes, whether it may be
// made, and making it without ever leaving a partial output behind.
#ifndef QDXTOOL_CONVERSION_H
#define QDXTOOL_CONVERSION_H

#include "inputs.h"

#include <string>
#include <vector>

namespace qdxtool {

enum class Direction { Pack, Unpack };

struct ConversionSettings {
    Direction direction = Direction::Pack;
    std::string outputFolder;  // empty: each output beside its source
    bool force = false;        // replace existing outputs
};

enum class Outcome { Pending, Converted, Skipped, Failed };

struct FileConversion {
    std::string source;
    std::string destination;  // the path the output is created under
    Outcome outcome = Outcome::Pending;
    std::string subject;  // the file `note` is about: the source or the output
    std::string note;     // why it was skipped or failed; a warning when converted
};

// Decides, one file after the other, what each input becomes: skipped or
// failed already, or pending with its destination and the destination's
// folder created. Catches what depends on the whole run: two inputs with one
// output, an output that is a file the run converts.
std::vector<FileConversion> PlanConversions(const std::vector<InputFile> &inputs,
                                            const ConversionSettings &settings);

// Converts a pending file. Safe to run for different files at once.
void Convert(FileConversion &file, const ConversionSettings &settings);

}  // namespace qdxtool

#endif
