/*
 * Holds qdxtool's help texts as tables and turns its arguments into Options. Each CommandHelp row
 * ties a command to its name, usage, summary and the option letters it accepts. HelpText and the
 * parser's SetCommand both look commands up in that table, so a command missing from it can
 * neither be named nor get its own help. Parser walks the arguments once and records each option
 * by its short letter in a set. Only after the walk does it check those letters against the
 * command's list and count the paths. Any error stops the walk, and the result then holds just the
 * message.
 */
#include "command_line.h"

#include <cstdlib>
#include <set>

namespace qdxtool {

namespace {

// One command's row: its help pieces and, in options, the letters of the options it accepts. The
// parser refuses any other option given with this command.
struct CommandHelp {
    Command command;
    const char *name;
    const char *usage;    // after "qdxtool NAME"
    const char *summary;  // its lines in the list of commands
    const char *options;  // the letters of the options it takes ('J': --json)
};

// The general help lists the summaries in this order. The parser compares the command word with
// name exactly, and a word with no row is a usage error.
const CommandHelp CommandHelps[] = {
    {Command::Pack, "pack", " [OPTIONS] PATH...\n       qdxtool pack -c [FILE]",
     "  pack PATH...    pack plain files into containers; files that already are\n"
     "                  containers are skipped. Output names:\n"
     "                    page.htm, page.html -> page.qdx    x.js -> x.jsz\n"
     "                    x.dl -> x.dlz    noext -> noext.z    name.ext -> name.ext_z\n"
     "                  An empty file packs to the 11-byte empty container. A file\n"
     "                  of 64 KiB or more packs whole, with a warning: the header\n"
     "                  can hold only the low 16 bits of its size.\n",
     "cofrjqkv"},
    {Command::Unpack, "unpack", " [OPTIONS] PATH...\n       qdxtool unpack -c [FILE]",
     "  unpack PATH...  unpack containers into plain files; other files are\n"
     "                  skipped. Output names:\n"
     "                    page.qdx -> page.htm    x.jsz -> x.js    x.dlz -> x.dl\n"
     "                    name.z -> name    photo.gif_z -> photo.gif\n"
     "                    anything else -> name.htm\n"
     "                  A container that would unpack onto itself is skipped. A cut\n"
     "                  short or damaged container fails. One of 64 KiB or more\n"
     "                  unpacks whole, with a warning, when its check value is right.\n",
     "cofrjqkv"},
    {Command::Probe, "probe", " [OPTIONS] PATH...",
     "  probe PATH...   print whether each file is a container and where its\n"
     "                  compressed data starts (reads only its first 129 bytes)\n",
     "rj"},
    {Command::Info, "info", " [OPTIONS] PATH...",
     "  info PATH...    print each file's header fields, what its stream holds and\n"
     "                  whether it is intact; exit status 0 for every file it\n"
     "                  could read, intact or not\n",
     "rjJ"},
    {Command::Test, "test", " [OPTIONS] PATH...",
     "  test PATH...    check that each file is a complete, undamaged container:\n"
     "                  nothing is printed for a good one, one line on standard\n"
     "                  error for any other file, and the exit status is 1 when\n"
     "                  any file is damaged, cut short or not a container\n",
     "rj"},
    {Command::Cat, "cat", " FILE",
     "  cat FILE        write the unpacked bytes of a container to standard output\n"
     "                  (as unpack -c FILE)\n",
     ""},
};

// One option's help paragraph, found by its short letter. --json has no short spelling and uses
// 'J'.
struct OptionHelp {
    char letter;
    const char *text;
};

// Every help lists the paragraphs in this order, whatever order the letters are asked in. 'h' and
// 'V' are in no command's letters; HelpText adds them to each command's list.
const OptionHelp OptionHelps[] = {
    {'c',
     "  -c, --stdout      (pack, unpack) write the output to standard output instead\n"
     "                    of a file; FILE \"-\", or none, reads standard input. The\n"
     "                    input is held in memory: at most 2 GiB - 1 bytes. pack\n"
     "                    writes no container to a terminal without -f\n"},
    {'o',
     "  -o, --output DIR  write outputs into DIR, created if missing (default:\n"
     "                    beside each source)\n"},
    {'r',
     "  -r, --recursive   take the files in folders and their subfolders; links\n"
     "                    met there are skipped with a note, never followed (a\n"
     "                    link given as PATH is followed); with -o, the tree below\n"
     "                    each folder given is mirrored under DIR\n"},
    {'f',
     "  -f, --force       replace existing outputs; without -f an existing output\n"
     "                    is an error for that file and is left untouched\n"},
    {'k', "  -k, --keep        keep the sources: always so, accepted out of habit\n"},
    {'j',
     "  -j, --jobs N      work with N parallel workers (default: one per core);\n"
     "                    lines still come in input order\n"},
    {'q', "  -q, --quiet       print only errors and warnings\n"},
    {'v',
     "  -v, --verbose     (pack, unpack) also print each file's plain and packed\n"
     "                    sizes, and how much smaller the packed form is\n"},
    {'J',
     "      --json        (info) print a JSON array with one object per file, also\n"
     "                    for one file; \"intact\" says whether the file is a usable\n"
     "                    container. In \"file\", a byte of a name that is not\n"
     "                    UTF-8 reads \\xHH; \"file_bytes\" then holds the whole\n"
     "                    name as hex digits (null for a UTF-8 name)\n"},
    {'h', "  -h, --help        print this help; after a command, that command's help\n"},
    {'V', "  -V, --version     print the version\n"},
};

const char Introduction[] =
    "Converts files to and from QDX containers: one file compressed as a zlib\n"
    "stream behind a 9-byte header and before a 2-byte trailer.\n";

const char ContainerRule[] =
    "A file counts as a container when one of its first 129 bytes is 0x08 (the\n"
    "data marker), whatever its name.\n";

const char ConversionNotes[] =
    "Sources are never changed or removed, and an output never replaces a file\n"
    "the same run converts. Each output gets its source's permission bits, and\n"
    "keeps any narrower ones of the file it replaces. Each output is written to a\n"
    "hidden temporary file (.qdxtool-*.tmp) beside it and renamed only when\n"
    "complete, so a failed or interrupted conversion leaves no output behind.\n"
    "\n"
    "Each converted file prints \"SOURCE ----> DESTINATION\", and a last line\n"
    "counts the files converted, skipped and failed. Problems go to standard\n"
    "error as \"qdxtool: FILE: reason\".\n";

const char ExitStatus[] = "Exit status: 0 when no file failed, 1 when a file failed, 2 for a usage error.\n";

// Picks the paragraphs whose letter occurs in letters and keeps the table's order: with letters
// "jr", the -r paragraph still comes before -j.
std::string OptionsText(const std::string &letters) {
    std::string text = "Options:\n";
    for (const auto &option : OptionHelps)
        if (letters.find(option.letter) != std::string::npos) text += option.text;
    return text;
}

// Help for no command in particular, with every command's summary. Its letter string names all
// eleven options of the table, so no option paragraph is left out.
std::string GeneralHelp() {
    std::string text = "Usage: qdxtool COMMAND [OPTIONS] PATH...\n\n";
    text += Introduction;
    text += "\nCommands:\n";
    for (const auto &command : CommandHelps) text += command.summary;
    text += "\n";
    text += ContainerRule;
    text += "\n" + OptionsText("cofkjqvrJhV") + "\n" + ConversionNotes + "\n" + ExitStatus;
    return text;
}

}  // namespace

// A command with a row gets its usage line, its summary, its own options plus -h and -V, and the
// exit status. Pack and unpack also get the conversion notes. Help and Version have no row, so
// they fall through to the general help.
std::string HelpText(Command command) {
    for (const auto &help : CommandHelps) {
        if (help.command != command) continue;
        std::string text = std::string("Usage: qdxtool ") + help.name + help.usage + "\n\n" + help.summary +
                           "\n" + OptionsText(std::string(help.options) + "hV");
        if (command == Command::Pack || command == Command::Unpack)
            text += "\n" + std::string(ConversionNotes);
        return text + "\n" + ExitStatus;
    }
    return GeneralHelp();
}

namespace {

// Walks the arguments, recording which options were given (by their short
// spelling) so that options a command doesn't take can be refused.
class Parser {
public:
    // Keeps only a reference to the arguments, so they must outlive Run. ParseCommandLine builds
    // and runs the parser in one expression, within the arguments' lifetime.
    explicit Parser(const std::vector<std::string> &arguments) : arguments_(arguments) {}

    // The first argument must be the command, or -h/--help or -V/--version. A later -h asks for
    // that command's help instead. An argument is a path when it is "-", is empty, does not start
    // with '-', or comes after "--". So in "pack -- -f", "-f" is a path.
    ParsedCommandLine Run() {
        if (arguments_.empty()) return Fail("no command given");
        const std::string &first = arguments_[0];
        if (first == "-h" || first == "--help") return Done(Command::Help);
        if (first == "-V" || first == "--version") return Done(Command::Version);
        if (!SetCommand(first)) return Fail("unknown command '" + first + "'");
        // The loop stops at the first error. TakeValue may move index_ onto an option's value, and
        // the ++index_ here then steps past that value.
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
        // Help and version are handled before Check, so "unpack -J -h" prints unpack's help
        // instead of refusing --json. Only unknown options or bad values, caught during the walk,
        // still fail.
        if (help_) {
            result_.options.helpFor = result_.options.command;
            return Done(Command::Help);
        }
        if (version_) return Done(Command::Version);
        Check();
        return error_.empty() ? result_ : Fail(error_);
    }

private:
    // Takes the command and its allowed letters from the matching row, and keeps the name for
    // messages.
    bool SetCommand(const std::string &name) {
        for (const auto &c : CommandHelps)
            if (name == c.name) {
                result_.options.command = c.command;
                commandName_ = name;
                allowed_ = c.options;
                return true;
            }
        return false;
    }

    // The option's value: the rest of its argument, else the next argument.
    bool TakeValue(const std::string &option, const std::string &attached, std::string *value) {
        // With nothing attached, the next argument is taken whatever it looks like, so "-o -f"
        // names a folder "-f". At the last argument there is nothing to take, and error_ is set.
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

    // Letters are applied one by one, so "-rf" sets both flags. -o and -j end the cluster: their
    // value is the rest of it, as in "-j4". When nothing follows them in the cluster, the value is
    // the next argument, as in "-rj 4".
    void ShortOptions(const std::string &letters) {
        for (std::size_t i = 0; i < letters.size() && error_.empty(); ++i) {
            const char letter = letters[i];
            const std::string option = std::string("-") + letter;
            if (letter == 'o' || letter == 'j') {
                std::string value;
                if (TakeValue(option, letters.substr(i + 1), &value)) ApplyValue(letter, value);
                return;
            }
            // Known flags are accepted here even when the command does not take them; Check
            // refuses those later.
            if (!ApplyFlag(letter)) error_ = "unknown option " + option;
        }
    }

    // Long names must match exactly, and no abbreviation is recognized. A value comes after '='.
    // For output and jobs given without '=', the value is the next argument.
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
            {"output", 'o', true}, {"jobs", 'j', true},    {"recursive", 'r', false}, {"force", 'f', false},
            {"quiet", 'q', false}, {"help", 'h', false},   {"json", 'J', false},      {"version", 'V', false},
            {"keep", 'k', false},  {"stdout", 'c', false}, {"verbose", 'v', false},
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
            // "--jobs=" is an error: it does not take the next argument the way "--jobs" alone
            // does.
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

    // Sets the flag's field and records the letter for Check. Returns false for a letter that is
    // not a flag, o and j included.
    bool ApplyFlag(char letter) {
        Options &o = result_.options;
        switch (letter) {
        case 'r': o.recursive = true; break;
        case 'f': o.force = true; break;
        case 'q': o.quiet = true; break;
        case 'k': break;  // sources are never removed anyway
        case 'c': o.toStdout = true; break;
        case 'v': o.verbose = true; break;
        case 'h': help_ = true; break;
        case 'V': version_ = true; break;
        case 'J': o.json = true; break;
        default: return false;
        }
        given_.insert(letter);
        return true;
    }

    // Records o or j even when the value is refused. An empty folder can only come from an empty
    // next argument: an empty attached value makes TakeValue look further, and "--output=" fails
    // earlier.
    void ApplyValue(char letter, const std::string &value) {
        given_.insert(letter);
        if (letter == 'o') {
            if (value.empty()) error_ = "option -o needs a folder";
            result_.options.outputFolder = value;
            return;
        }
        char *end = nullptr;
        // The worker count must be a whole decimal number from 1 to 1024 with nothing after it.
        // "8" passes, "8x" stops end at 'x', and "0" is too small. strtol skips leading spaces and
        // takes a sign, so " +4" passes. A number too large for long comes back clamped and fails
        // the upper bound.
        const long workers = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || workers < 1 || workers > 1024)
            error_ = "invalid worker count '" + value + "' (use 1 to 1024)";
        else
            result_.options.workers = static_cast<unsigned>(workers);
    }

    // Options a command does not take, and the number of paths it needs.
    void Check() {
        // given_ is ordered by character code. When several options don't apply, the one with the
        // lowest code is named, with uppercase before lowercase. h and V never reach this check,
        // because Run returns before Check when either is given.
        for (const char letter : given_) {
            if (allowed_.find(letter) != std::string::npos) continue;
            error_ = "option " + Spelling(letter) + " does not apply to " + commandName_;
            return;
        }
        const Options &o = result_.options;
        const auto count = o.paths.size();
        // Only pack and unpack take -c, so only they reach this branch. With -c their input may be
        // standard input, given no path. They refuse -o, -r, -v and more than one FILE. error_ is
        // overwritten rather than returned, so the last of these problems is the one reported.
        if (o.toStdout) {
            for (const char letter : {'o', 'r', 'v'})
                if (given_.count(letter)) error_ = "option " + Spelling(letter) + " does not apply with -c";
            if (count > 1) error_ = commandName_ + " -c takes one FILE at most";
        } else if (o.command == Command::Cat && count != 1) {
            error_ = "cat takes exactly one FILE";
        } else if (count == 0) {
            error_ = commandName_ + " needs at least one PATH";
        }
    }

    // --json has no short spelling, so messages name it by its long one.
    static std::string Spelling(char letter) { return letter == 'J' ? "--json" : std::string("-") + letter; }

    // Keeps the options parsed so far, so a command's help request still carries that command in
    // helpFor.
    ParsedCommandLine Done(Command command) {
        result_.options.command = command;
        result_.error.clear();
        return result_;
    }

    // Returns fresh default options instead of those parsed so far, so after a failure only error
    // means anything.
    ParsedCommandLine Fail(const std::string &error) {
        ParsedCommandLine failed;
        failed.error = error;
        return failed;
    }

    const std::vector<std::string> &arguments_;
    // The argument being read. Run's loop and TakeValue both advance it.
    std::size_t index_ = 0;
    ParsedCommandLine result_;
    std::string commandName_;
    std::string error_;
    // The short letters of every option given, flags and values alike. They are checked against
    // allowed_ after the walk.
    std::set<char> given_;
    std::string allowed_;  // the letters of the options the command takes
    // Set by "--"; every later argument is a path.
    bool onlyPaths_ = false;
    // Set by -h or --help after the command. Run then returns Help with helpFor set to that
    // command.
    bool help_ = false;
    bool version_ = false;
};

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string> &arguments) {
    return Parser(arguments).Run();
}

}  // namespace qdxtool
