// pack and unpack: plan every file, convert in parallel, report in order.
#include "commands.h"
#include "conversion.h"
#include "files.h"
#include "inputs.h"
#include "interrupt_cleanup.h"
#include "ordered_runner.h"
#include "text.h"

#include <cstdio>
#include <string>
#include <vector>

namespace qdxtool {

namespace {

// Totals by outcome. Only Report updates them; they print in the closing line, and `failed`
// decides the exit status.
struct Tally {
    int converted = 0;
    int skipped = 0;
    int failed = 0;
};

// gzip -v's figure: how much smaller the packed form is than the plain one.
std::string SizesText(const ConvertedSizes &sizes) {
    // Example: plain 1000, packed 250 gives 100 × (1 − 0.25) = 75.0%. A packed form larger than
    // the plain one gives a negative figure (plain 10, packed 30 gives −200.0%). Plain 0 gives 0.0
    // instead of dividing by zero.
    const double saved = sizes.plain > 0 ? 100.0 * (1.0 - double(sizes.packed) / double(sizes.plain)) : 0.0;
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.1f%%", saved);
    return ": " + GroupedNumber(sizes.plain) + " bytes plain, " + GroupedNumber(sizes.packed) + " packed, " +
           percent + " saved";
}

// A file still Pending counts and prints as failed, with "not converted" when it has no note.
void Report(const FileConversion &file, const ConvertedSizes &sizes, const Options &options, Tally &tally) {
    const bool quiet = options.quiet;
    switch (file.outcome) {
    case Outcome::Converted:
        ++tally.converted;
        if (!quiet)
            std::printf("%s%s\n", qdx::BatchLogLine(file.source, file.destination).c_str(),
                        options.verbose ? SizesText(sizes).c_str() : "");
        // A note on a converted file, such as the size-field warning, prints even in quiet mode.
        if (!file.note.empty()) PrintProblem(file.subject, file.note);
        break;
    case Outcome::Skipped:
        ++tally.skipped;
        // Skip notes are silenced by quiet mode; failures always print.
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
    // Installed before planning and converting, so every temporary registered for removal is
    // covered.
    InstallInterruptCleanup();

    std::vector<FileConversion> files =
        PlanConversions(CollectInputs(options.paths, options.recursive), settings, options.workers);
    Tally tally;
    std::vector<ConvertedSizes> sizes(files.size());
    // Convert runs on the workers and Report is the ordered step, so lines follow input order
    // whatever finishes first.
    RunInOrder(
        files.size(), options.workers, [&](std::size_t i) { sizes[i] = Convert(files[i], settings); },
        [&](std::size_t i) { Report(files[i], sizes[i], options, tally); });
    if (!options.quiet)
        std::printf("%d converted, %d skipped, %d failed\n", tally.converted, tally.skipped, tally.failed);
    // A failed flush makes the run end with status 1 even when every file converted.
    if (std::fflush(stdout) != 0) {
        PrintMessage("can't write to standard output");
        return 1;
    }
    // Skipped files don't make the exit status nonzero.
    return tally.failed > 0 ? 1 : 0;
}

}  // namespace qdxtool
