// The program qdx: one editor window for QDX containers and plain pages.
#include <QApplication>

#include "qdx_gui_unit.h"
#include "qt_files.h"
#include "session_end.h"
#include "settings_file.h"
#include "standard_streams.h"

int main(int argc, char *argv[]) {
    if (!qdx::OpenClosedStandardStreams()) return 1;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qdx"));

    QStringList arguments = qdx::PathTexts(argc, argv);
    arguments.removeFirst();  // the program itself
    TForm1 window(arguments, qdx::DefaultSettingsPath(QApplication::applicationFilePath()));
    qdx::SessionEnd sessionEnd(&window, qdx::DefaultRecoveryFolder());
    window.show();
    return QApplication::exec();
}
