// qdxtool's command line: the command, its options and paths, and the help.
#ifndef QDXTOOL_COMMAND_LINE_H
#define QDXTOOL_COMMAND_LINE_H

#include <string>
#include <vector>

namespace qdxtool {

enum class Command { Pack, Unpack, Probe, Info, Cat, Help, Version };

struct Options {
    Command command = Command::Help;
    std::string outputFolder;  // empty: each output beside its source
    bool recursive = false;
    bool force = false;
    bool quiet = false;
    bool json = false;
    unsigned workers = 0;  // 0: one per core
    std::vector<std::string> paths;
};

struct ParsedCommandLine {
    Options options;
    std::string error;  // not empty: a usage error, in words
};

// Parses the arguments after the program name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string> &arguments);

extern const char HelpText[];

}  // namespace qdxtool

#endif
