// One file packed or unpacked: where its output goes, whether it may be
// made, and making it without ever leaving a partial output behind.
#ifndef QDXTOOL_CONVERSION_H
#define QDXTOOL_CONVERSION_H

#include "batch_plan.h"
#include "inputs.h"

#include <cstdint>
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

// The sizes of a converted file's two forms, in bytes.
struct ConvertedSizes {
    int64_t plain = 0;
    int64_t packed = 0;
};

// Converts a pending file. Safe to run for different files at once.
ConvertedSizes Convert(FileConversion &file, const ConversionSettings &settings);

}  // namespace qdxtool

#endif
