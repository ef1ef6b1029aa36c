// TForm1: the settings file and the Reopen submenu of recent files.
#include "qdx_gui_unit.h"

// FormCreate: window placement and editor font from the settings file, then
// the recent files and the Reopen submenu.
void TForm1::ReadSettings() {}

// FormClose: window placement, editor font and recent files to the settings file.
void TForm1::WriteSettings() {}

// OpenDocument: remember an opened name in the recent files.
void TForm1::AddRecentFile(const QString &) {}

// The Reopen submenu, rebuilt from the recent files.
void TForm1::RebuildReopenMenu() {}

// A Reopen item: open the file it names.
void TForm1::ReopenItemClick(QAction *) {}
