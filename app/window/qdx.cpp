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
    const QStringList arguments = qdx::PathTexts(argc, argv).mid(1);
    // Every argument is a file name: Qt would take its own options (-reverse,
    // -style ...) out of the command line wherever they stand, so it gets
    // none. Its environment variables still work.
    int programOnly = 1;
    QApplication application(programOnly, argv);
    QApplication::setApplicationName(QStringLiteral("qdx"));
    qdx::ShowProgramIdentity();

    TForm1 window(arguments, qdx::DefaultSettingsPath(QApplication::applicationFilePath()));
    qdx::SessionEnd sessionEnd(&window, qdx::DefaultRecoveryFolder());
    window.show();
    return QApplication::exec();
}
