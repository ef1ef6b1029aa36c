/*
 * Answers --help and --version on standard output before any window or display exists, and strips
 * a leading "--" from argv so that the next argument may start with '-'. Once the application
 * object exists, it gives the windows the program's icon and desktop entry name.
 */
#include "program_arguments.h"

#include <QGuiApplication>
#include <QIcon>
#include <cstdio>
#include <cstring>

#include "qdx_unit.h"

namespace qdx {

const char *const DesktopFileName = "qdx";

namespace {

const char HelpText[] =
    "Usage: qdx [FILE]\n"
    "Opens FILE, a QDX container or a plain page, in the editor window.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Write 'qdx -- FILE' for a FILE whose name starts with '-'.\n"
    "To convert containers without a window: qdxtool --help\n";

// Moves argc - index pointers down one place, including the closing null. For example, with argc 3
// and index 1, argv[2] and argv[3] move to argv[1] and argv[2], and argc becomes 2.
void DropArgument(int &argc, char **argv, int index) {
    // argv[argc] is a null pointer, and stays one.
    std::memmove(argv + index, argv + index + 1, sizeof(char *) * (argc - index));
    --argc;
}

// 0 when the answer reached standard output, 1 when it could not be written.
int Flushed() {
    // ferror also reports a write error from the earlier fputs or printf that the flush alone
    // might not return.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace

std::optional<int> AnswerProgramArguments(int &argc, char **argv) {
    if (argc < 2) return std::nullopt;
    const char *first = argv[1];
    if (std::strcmp(first, "--help") == 0) {
        std::fputs(HelpText, stdout);
        return Flushed();
    }
    if (std::strcmp(first, "--version") == 0) {
        std::printf("qdx %s\n", VersionText());
        return Flushed();
    }
    // Only argv[1] is checked, so a "--" further on stays and is opened as a file name.
    if (std::strcmp(first, "--") == 0) DropArgument(argc, argv, 1);
    return std::nullopt;
}

void ShowProgramIdentity() {
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/qdx/qdx.svg")));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopFileName));
}

}  // namespace qdx
