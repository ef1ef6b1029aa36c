// One file packed or unpacked: where its output goes, whether it may be
// made, and making it without ever leaving a partial output behind.
#ifndef QDXTOOL_CONVERSION_H
#define QDXTOOL_CONVERSION_H

#include "batch_plan.h"
#include "inputs.h"

#include <string>
#include <vector>

namespace qdxtool {

using qdx::FileConversion;
using qdx::Outcome;

struct ConversionSettings {
    qdx::BatchDirection direction = qdx::BatchDirection::ToContainer;
    std::string outputFolder;  // empty: each output beside its source
    bool force = false;        // replace existing outputs
};

// Decides what each input becomes: skipped or failed already, or pending with
// its destination and the destination's folder created. An existing output is
// replaced only with force; an output that is a file the run converts, or the
// output of an earlier input, always fails. The file system is asked on up
// to `workers` threads (0: one per core).
std::vector<FileConversion> PlanConversions(const std::vector<InputFile> &inputs,
                                            const ConversionSettings &settings, unsigned workers);

// Converts a pending file. Safe to run for different files at once.
void Convert(FileConversion &file, const ConversionSettings &settings);

}  // namespace qdxtool

#endif
