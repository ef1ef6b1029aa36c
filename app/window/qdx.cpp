// The program qdx: one editor window for QDX containers and plain pages.
#include <QApplication>

#include "program_arguments.h"
#include "qdx_gui_unit.h"
#include "qt_files.h"
#include "session_end.h"
#include "settings_file.h"
#include "standard_streams.h"

int main(int argc, char *argv[]) {
    if (!qdx::OpenClosedStandardStreams()) return 1;
    if (const std::optional<int> answered = qdx::AnswerProgramArguments(argc, argv)) return *answered;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qdx"));
    qdx::ShowProgramIdentity();

    QStringList arguments = qdx::PathTexts(argc, argv);
    arguments.removeFirst();  // the program itself
    TForm1 window(arguments, qdx::DefaultSettingsPath(QApplication::applicationFilePath()));
    qdx::SessionEnd sessionEnd(&window, qdx::DefaultRecoveryFolder());
    window.show();
    return QApplication::exec();
}
