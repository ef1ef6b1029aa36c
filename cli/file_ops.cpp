#include "file_ops.h"

#include "batch_plan.h"
#include "output_files.h"

namespace qdxtool {

std::string CreateTemporaryIn(const std::string &folder, std::string *error,
                              const qdx::CandidateNameHook &beforeCreating) {
    std::error_code failure;
    // As any new file, so the output gets the permissions the umask gives.
    const auto path = qdx::CreateFreeFile(folder + ".qdxtool-", ".tmp", qdx::FreeName::Random,
                                          qdx::FileAccess::AsUmaskAllows, &failure, beforeCreating);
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
        qdx::MoveIntoPlace(from, to, replace ? qdx::IfTargetExists::Replace : qdx::IfTargetExists::Fail);
    if (!failure) return true;
    *error = failure == std::errc::file_exists ? qdx::OutputExists
                                               : "can't create output: " + qdx::ErrorText(failure);
    return false;
}

}  // namespace qdxtool
