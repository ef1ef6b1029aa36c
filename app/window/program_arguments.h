// What qdx makes of its command line before the window exists, and how the
// program names itself to the desktop.
#ifndef QDX_PROGRAM_ARGUMENTS_H
#define QDX_PROGRAM_ARGUMENTS_H

#include <optional>

namespace qdx {

// The name of the installed desktop entry (qdx.desktop), without ".desktop".
extern const char *const DesktopFileName;

// Looks at the first argument only; every other argument is a file name.
//   "--help", "--version": prints the answer on standard output and returns 0;
//     nothing else happens, so no display is needed.
//   "--": removed from argc/argv, so that a file name starting with "-" can
//     follow; returns nothing.
//   anything else (also "-h", "-v", "-?"): argv is left alone; returns nothing.
// Call before the application object exists.
std::optional<int> AnswerProgramArguments(int &argc, char **argv);

// Gives every window the program's icon and ties the windows to the desktop
// entry. Call once the application object exists.
void ShowProgramIdentity();

}  // namespace qdx

#endif
