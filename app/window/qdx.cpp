// The program qdx: one editor window for QDX containers and plain pages.
#include <QApplication>

#include "program_arguments.h"
#include "qdx_gui_unit.h"
#include "settings_file.h"
#include "standard_streams.h"

int main(int argc, char *argv[]) {
    if (!qdx::OpenClosedStandardStreams()) return 1;
    if (const std::optional<int> answered = qdx::AnswerProgramArguments(argc, argv)) return *answered;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qdx"));
    qdx::ShowProgramIdentity();

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();  // the program itself
    TForm1 window(arguments, qdx::DefaultSettingsPath(QApplication::applicationFilePath()));
    window.show();
    return QApplication::exec();
}
