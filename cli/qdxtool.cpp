// qdxtool: packs files into QDX containers and unpacks them, from the command line.
#include "command_line.h"
#include "commands.h"
#include "qdx_unit.h"
#include "standard_streams.h"
#include "system_calls.h"
#include "text.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

const int UsageError = 2;

int Run(const qdxtool::Options &options) {
    using qdxtool::Command;
    switch (options.command) {
    case Command::Help: std::fputs(qdxtool::HelpText(options.helpFor).c_str(), stdout); return 0;
    case Command::Version: std::printf("qdxtool %s\n", VersionText()); return 0;
    case Command::Pack:
    case Command::Unpack:
        return options.toStdout ? qdxtool::RunFilter(options) : qdxtool::RunConversions(options);
    case Command::Probe: return qdxtool::RunProbe(options);
    case Command::Info: return qdxtool::RunInfo(options);
    case Command::Test: return qdxtool::RunTest(options);
    case Command::Cat: return qdxtool::RunFilter(options);
    }
    return UsageError;
}

// Every file takes and frees buffers of a few hundred KiB; keep freed memory
// for the next file rather than handing it back to the system each time.
void KeepFreedMemory() {
#ifdef __GLIBC__
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
#endif
}

}  // namespace

int main(int argc, char **argv) {
    // Asked before the null device takes its place: data meant for a closed
    // standard output would vanish without a word, and a closed standard
    // input would read as an empty file.
    const bool stdinClosed = qdx_sys::IsClosed(0);
    const bool stdoutClosed = qdx_sys::IsClosed(1);
    if (!qdx::OpenClosedStandardStreams()) return 1;
    // Containers pass through the standard streams unchanged.
    qdx_sys::UseBinaryMode(0);
    qdx_sys::UseBinaryMode(1);
    const std::vector<std::string> arguments = qdx_sys::Arguments(argc, argv);
    qdxtool::ParsedCommandLine parsed = qdxtool::ParseCommandLine(arguments);
    parsed.options.stdoutClosed = stdoutClosed;
    parsed.options.stdinClosed = stdinClosed;
    if (!parsed.error.empty()) {
        qdxtool::PrintMessage(parsed.error);
        std::fputs("Try 'qdxtool --help' for more information.\n", stderr);
        return UsageError;
    }
    KeepFreedMemory();
    try {
        return Run(parsed.options);
    } catch (const std::bad_alloc &) {
        // Out of memory where no single file could take the failure.
        std::fputs("qdxtool: out of memory\n", stderr);
        return 1;
    }
}
