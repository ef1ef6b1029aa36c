#include "command_line.h"

#include <cstdlib>
#include <set>

namespace qdxtool {

const char HelpText[] =
    "Usage: qdxtool COMMAND [OPTIONS] PATH...\n"
    "\n"
    "Converts files to and from QDX containers: one file compressed as a zlib\n"
    "stream behind a 9-byte header and before a 2-byte trailer.\n"
    "\n"
    "Commands:\n"
    "  pack PATH...    pack plain files into containers; files that already are\n"
    "                  containers are skipped. Output names:\n"
    "                    page.htm, page.html -> page.qdx    x.js -> x.jsz\n"
    "                    x.dl -> x.dlz    noext -> noext.z    name.ext -> name.ext_z\n"
    "                  An empty file packs to the 11-byte empty container. A file\n"
    "                  of 64 KiB or more packs whole, with a warning: the header\n"
    "                  can hold only the low 16 bits of its size.\n"
    "  unpack PATH...  unpack containers into plain files; other files are\n"
    "                  skipped. Output names:\n"
    "                    page.qdx -> page.htm    x.jsz -> x.js    x.dlz -> x.dl\n"
    "                    name.z -> name    photo.gif_z -> photo.gif\n"
    "                    anything else -> name.htm\n"
    "                  A container that would unpack onto itself is skipped. A cut\n"
    "                  short or damaged container fails. One of 64 KiB or more\n"
    "                  unpacks whole, with a warning, when its check value is right.\n"
    "  probe PATH...   print whether each file is a container and where its\n"
    "                  compressed data starts\n"
    "  info PATH...    print each file's header fields and what its stream holds\n"
    "  cat FILE        write the unpacked bytes of a container to standard output\n"
    "\n"
    "A file counts as a container when one of its first 129 bytes is 0x08 (the\n"
    "data marker), whatever its name.\n"
    "\n"
    "Options:\n"
    "  -o, --output DIR  write outputs into DIR, created if missing (default:\n"
    "                    beside each source)\n"
    "  -r, --recursive   take the files in folders and their subfolders (links to\n"
    "                    folders are not followed); with -o, the tree below each\n"
    "                    folder given is mirrored under DIR (pack, unpack, probe,\n"
    "                    info)\n"
    "  -f, --force       replace existing outputs; without -f an existing output\n"
    "                    is an error for that file and is left untouched\n"
    "  -k, --keep        keep the sources: always so, accepted out of habit\n"
    "  -j, --jobs N      convert with N parallel workers (default: one per core);\n"
    "                    lines still come in input order\n"
    "  -q, --quiet       print only errors and warnings (pack, unpack)\n"
    "      --json        (info) one JSON object per file; an array of them when\n"
    "                    more than one path, or a folder, is given\n"
    "  -h, --help        print this help\n"
    "      --version     print the version\n"
    "\n"
    "Sources are never changed or removed, and an output never replaces a file\n"
    "the same run converts. Each output is written to a temporary file beside it\n"
    "and renamed only when complete, so a failed conversion leaves no output\n"
    "behind.\n"
    "\n"
    "Each converted file prints \"SOURCE ----> DESTINATION\", and a last line\n"
    "counts the files converted, skipped and failed. Problems go to standard\n"
    "error as \"qdxtool: FILE: reason\".\n"
    "\n"
    "Exit status: 0 when no file failed, 1 when a file failed, 2 for a usage error.\n";

namespace {

struct CommandName {
    const char *name;
    Command command;
};

const CommandName Commands[] = {
    {"pack", Command::Pack}, {"unpack", Command::Unpack}, {"probe", Command::Probe},
    {"info", Command::Info}, {"cat", Command::Cat},
};

// Walks the arguments, recording which options were given (by their short
// spelling) so that options a command doesn't take can be refused.
class Parser {
public:
    explicit Parser(const std::vector<std::string> &arguments) : arguments_(arguments) {}

    ParsedCommandLine Run() {
        if (arguments_.empty()) return Fail("no command given");
        const std::string &first = arguments_[0];
        if (first == "-h" || first == "--help") return Done(Command::Help);
        if (first == "--version") return Done(Command::Version);
        if (!SetCommand(first)) return Fail("unknown command '" + first + "'");
        for (index_ = 1; index_ < arguments_.size() && error_.empty(); ++index_) {
            const std::string &argument = arguments_[index_];
            if (onlyPaths_ || argument == "-" || argument.empty() || argument[0] != '-')
                result_.options.paths.push_back(argument);
            else if (argument == "--")
                onlyPaths_ = true;
            else if (argument.compare(0, 2, "--") == 0)
                LongOption(argument.substr(2));
            else
                ShortOptions(argument.substr(1));
        }
        if (!error_.empty()) return Fail(error_);
        if (help_) return Done(Command::Help);
        if (version_) return Done(Command::Version);
        Check();
        return error_.empty() ? result_ : Fail(error_);
    }

private:
    bool SetCommand(const std::string &name) {
        for (const auto &c : Commands)
            if (name == c.name) {
                result_.options.command = c.command;
                commandName_ = name;
                return true;
            }
        return false;
    }

    // The option's value: the rest of its argument, else the next argument.
    bool TakeValue(const std::string &option, const std::string &attached, std::string *value) {
        if (!attached.empty()) {
            *value = attached;
            return true;
        }
        if (index_ + 1 >= arguments_.size()) {
            error_ = "option " + option + " needs a value";
            return false;
        }
        *value = arguments_[++index_];
        return true;
    }

    void ShortOptions(const std::string &letters) {
        for (std::size_t i = 0; i < letters.size() && error_.empty(); ++i) {
            const char letter = letters[i];
            const std::string option = std::string("-") + letter;
            if (letter == 'o' || letter == 'j') {
                std::string value;
                if (TakeValue(option, letters.substr(i + 1), &value)) ApplyValue(letter, value);
                return;
            }
            if (!ApplyFlag(letter)) error_ = "unknown option " + option;
        }
    }

    void LongOption(const std::string &text) {
        const auto equals = text.find('=');
        const std::string name = text.substr(0, equals);
        const std::string attached = equals == std::string::npos ? "" : text.substr(equals + 1);
        const bool hasValue = equals != std::string::npos;
        struct Long {
            const char *name;
            char letter;
            bool takesValue;
        };
        static const Long longs[] = {
            {"output", 'o', true}, {"jobs", 'j', true},     {"recursive", 'r', false},
            {"force", 'f', false}, {"quiet", 'q', false},   {"help", 'h', false},
            {"json", 'J', false},  {"version", 'V', false}, {"keep", 'k', false},
        };
        for (const auto &l : longs) {
            if (name != l.name) continue;
            const std::string option = "--" + name;
            if (!l.takesValue) {
                if (hasValue)
                    error_ = "option " + option + " takes no value";
                else
                    ApplyFlag(l.letter);
                return;
            }
            if (hasValue && attached.empty()) {
                error_ = "option " + option + " needs a value";
                return;
            }
            std::string value;
            if (TakeValue(option, attached, &value)) ApplyValue(l.letter, value);
            return;
        }
        error_ = "unknown option --" + name;
    }

    bool ApplyFlag(char letter) {
        Options &o = result_.options;
        switch (letter) {
        case 'r': o.recursive = true; break;
        case 'f': o.force = true; break;
        case 'q': o.quiet = true; break;
        case 'k': break;  // sources are never removed anyway
        case 'h': help_ = true; break;
        case 'V': version_ = true; break;
        case 'J': o.json = true; break;
        default: return false;
        }
        given_.insert(letter);
        return true;
    }

    void ApplyValue(char letter, const std::string &value) {
        given_.insert(letter);
        if (letter == 'o') {
            if (value.empty()) error_ = "option -o needs a folder";
            result_.options.outputFolder = value;
            return;
        }
        char *end = nullptr;
        const long workers = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || workers < 1 || workers > 1024)
            error_ = "invalid worker count '" + value + "' (use 1 to 1024)";
        else
            result_.options.workers = static_cast<unsigned>(workers);
    }

    // Options a command does not take, and the number of paths it needs.
    void Check() {
        const Command command = result_.options.command;
        std::string allowed;
        switch (command) {
        case Command::Pack:
        case Command::Unpack: allowed = "orfjqk"; break;
        case Command::Probe: allowed = "rj"; break;
        case Command::Info: allowed = "rjJ"; break;
        default: break;
        }
        for (const char letter : given_) {
            if (allowed.find(letter) != std::string::npos) continue;
            const std::string option = letter == 'J' ? "--json" : std::string("-") + letter;
            error_ = "option " + option + " does not apply to " + commandName_;
            return;
        }
        const auto count = result_.options.paths.size();
        if (command == Command::Cat && count != 1)
            error_ = "cat takes exactly one FILE";
        else if (count == 0)
            error_ = commandName_ + " needs at least one PATH";
    }

    ParsedCommandLine Done(Command command) {
        result_.options.command = command;
        result_.error.clear();
        return result_;
    }

    ParsedCommandLine Fail(const std::string &error) {
        ParsedCommandLine failed;
        failed.error = error;
        return failed;
    }

    const std::vector<std::string> &arguments_;
    std::size_t index_ = 0;
    ParsedCommandLine result_;
    std::string commandName_;
    std::string error_;
    std::set<char> given_;
    bool onlyPaths_ = false;
    bool help_ = false;
    bool version_ = false;
};

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string> &arguments) {
    return Parser(arguments).Run();
}

}  // namespace qdxtool
