// qdxtool's command line: the command, its options and paths, and the help.
#ifndef QDXTOOL_COMMAND_LINE_H
#define QDXTOOL_COMMAND_LINE_H

#include <string>
#include <vector>

namespace qdxtool {

enum class Command { Pack, Unpack, Probe, Info, Test, Cat, Help, Version };

struct Options {
    Command command = Command::Help;
    std::string outputFolder;  // empty: each output beside its source
    bool recursive = false;
    bool force = false;
    bool quiet = false;
    bool json = false;
    bool toStdout = false;            // -c: the one output goes to standard output
    bool verbose = false;             // -v: sizes and ratio of each converted file
    bool stdoutClosed = false;        // standard output came closed (not an option)
    bool stdinClosed = false;         // standard input came closed (not an option)
    Command helpFor = Command::Help;  // with Help: whose help (Help: the whole)
    unsigned workers = 0;             // 0: one per core
    std::vector<std::string> paths;
};

struct ParsedCommandLine {
    Options options;
    std::string error;  // not empty: a usage error, in words
};

// Parses the arguments after the program name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string> &arguments);

// The whole help, or one command's.
std::string HelpText(Command command);

}  // namespace qdxtool

#endif
