// TForm1: the Edit menu, find, hyperlink and font commands.
#include "qdx_gui_unit.h"

// The editor's selection changed.
void TForm1::RichEdit1SelectionChange() {}

// The editor received the focus.
void TForm1::RichEdit1Enter() {}

// The Edit menu opens (also before an Edit-menu shortcut acts).
void TForm1::Edit1Click() {}

// Undo the last edit.
void TForm1::Undo1Click() {}

// Move the selection to the clipboard.
void TForm1::Cut1Click() {}

// Copy the selection to the clipboard.
void TForm1::Copy1Click() {}

// Replace the selection with the clipboard's text.
void TForm1::Paste1Click() {}

// Remove the selection.
void TForm1::Delete1Click() {}

// Open the find dialog.
void TForm1::Find1Click() {}

// The find dialog's initial text.
QString TForm1::GetSearchSeed() { return QString(); }

// The find dialog's Find Next.
void TForm1::FindDialog1Find() {}

// Wrap the selection in a hyperlink tag.
void TForm1::LinkButtonClick() {}

// Choose the editor font.
void TForm1::Font1Click() {}
