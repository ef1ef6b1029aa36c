// pack and unpack: plan every file, convert in parallel, report in order.
#include "commands.h"
#include "conversion.h"
#include "files.h"
#include "inputs.h"
#include "interrupt_cleanup.h"
#include "ordered_runner.h"
#include "text.h"

#include <cstdio>

namespace qdxtool {

namespace {

struct Tally {
    int converted = 0;
    int skipped = 0;
    int failed = 0;
};

void Report(const FileConversion &file, bool quiet, Tally &tally) {
    switch (file.outcome) {
    case Outcome::Converted:
        ++tally.converted;
        if (!quiet) std::printf("%s\n", qdx::BatchLogLine(file.source, file.destination).c_str());
        if (!file.note.empty()) PrintProblem(file.subject, file.note);
        break;
    case Outcome::Skipped:
        ++tally.skipped;
        if (!quiet) PrintProblem(file.subject, file.note);
        break;
    case Outcome::Pending:
    case Outcome::Failed:
        ++tally.failed;
        PrintProblem(file.subject, file.note.empty() ? "not converted" : file.note);
        break;
    }
}

}  // namespace

int RunConversions(const Options &options) {
    ConversionSettings settings;
    settings.direction = options.command == Command::Pack ? qdx::BatchDirection::ToContainer
                                                          : qdx::BatchDirection::FromContainer;
    settings.outputFolder = options.outputFolder;
    settings.force = options.force;
    if (const auto problem = qdx::CreateFolders(settings.outputFolder)) {
        PrintProblem(settings.outputFolder, *problem);
        return 1;
    }
    InstallInterruptCleanup();

    std::vector<FileConversion> files =
        PlanConversions(CollectInputs(options.paths, options.recursive), settings, options.workers);
    Tally tally;
    RunInOrder(
        files.size(), options.workers, [&](std::size_t i) { Convert(files[i], settings); },
        [&](std::size_t i) { Report(files[i], options.quiet, tally); });
    if (!options.quiet)
        std::printf("%d converted, %d skipped, %d failed\n", tally.converted, tally.skipped, tally.failed);
    if (std::fflush(stdout) != 0) {
        PrintMessage("can't write to standard output");
        return 1;
    }
    return tally.failed > 0 ? 1 : 0;
}

}  // namespace qdxtool
