/*
 * Decides for each source file whether a batch converts it, where its output goes in the chosen
 * folder, and runs the codec in the chosen direction. ConvertBatchFile ties the steps in order:
 * filter the source by its probe result, derive the destination, refuse a destination that is the
 * source itself, then call DecompressFile or CompressFile. The codec's code decides the outcome.
 * Folder creation and the log line serve the caller around that loop.
 */
#include "batch_plan.h"

#include <filesystem>
#include <system_error>

#include "names.h"
#include "qdx_unit.h"

namespace qdx {

bool IsBatchSource(BatchDirection direction, const std::string &source) {
    // A probe result above 0 marks a container; zero or below counts as a plain file.
    const bool container = ProbeContainer(source.c_str()) > 0;
    return direction == BatchDirection::FromContainer ? container : !container;
}

std::string BatchDestination(BatchDirection direction, const std::string &folder, const std::string &source) {
    const std::string name =
        direction == BatchDirection::FromContainer ? PlainTargetName(source) : PackedTargetName(source);
    return CreatableName(AddBackslash(folder) + name);
}

bool IsSameFile(const std::string &a, const std::string &b) {
    std::error_code error;
    // The error_code form never throws; a failed comparison sets error and yields false, so the
    // guard then lets the conversion run.
    return std::filesystem::equivalent(std::filesystem::u8path(a), std::filesystem::u8path(b), error) &&
           !error;
}

BatchFileResult ConvertBatchFile(BatchDirection direction, const std::string &folder,
                                 const std::string &source) {
    BatchFileResult result;
    // A skipped file keeps the default outcome Skipped and an empty destination.
    if (!IsBatchSource(direction, source)) return result;
    const std::string destination = BatchDestination(direction, folder, source);
    // Converting a file onto itself would destroy it.
    if (IsSameFile(source, destination)) return result;

    result.destination = destination;
    result.code = direction == BatchDirection::FromContainer
                      ? DecompressFile(source.c_str(), destination.c_str())
                      : CompressFile(source.c_str(), destination.c_str());
    result.outcome = result.code > 0 ? BatchFileResult::Converted : BatchFileResult::Failed;
    return result;
}

std::string BatchLogLine(const std::string &source, const std::string &destination) {
    return source + " ----> " + destination;
}

bool CreateFolderWithParents(const std::string &folder) {
    const std::filesystem::path path = std::filesystem::u8path(folder);
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // An existing folder makes create_directories report no creation, so success is judged by
    // is_directory afterwards rather than by that call's result.
    return std::filesystem::is_directory(path, error);
}

}  // namespace qdx
