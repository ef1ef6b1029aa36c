#include "file_ops.h"

#include "batch_plan.h"
#include "names.h"
#include "output_files.h"

namespace qdxtool {

std::string CreateTemporaryFor(const std::string &destination, std::string *error,
                               const qdx::CandidateNameHook &beforeCreating) {
    const std::string folder = qdx::FolderPart(destination);
    std::error_code failure;
    const auto path = qdx::CreateTemporaryFor(destination, folder + ".qdxtool-", ".tmp",
                                              qdx::FreeName::Random, &failure, beforeCreating);
    if (path) return *path;
    if (failure == std::errc::file_exists)
        *error = "can't find a free temporary name in " + folder;
    else
        *error = "can't create a file in " + (folder.empty() ? std::string(".") : folder) + ": " +
                 qdx::ErrorText(failure);
    return "";
}

bool MoveIntoPlace(const std::string &from, const std::string &to, bool replace, std::string *error) {
    const std::error_code failure =
        replace ? qdx::ReplaceOutput(from, to) : qdx::MoveIntoPlace(from, to, qdx::IfTargetExists::Fail);
    if (!failure) return true;
    if (failure == std::errc::file_exists)
        *error = qdx::OutputExists;
    else if (replace && qdx::IsWriteProtected(to))
        *error = qdx::OutputWriteProtected;
    else
        *error = "can't create output: " + qdx::ErrorText(failure);
    return false;
}

}  // namespace qdxtool
