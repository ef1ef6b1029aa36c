// TForm1: the HTML preview and the help commands.
#include "qdx_gui_unit.h"

// The View menu opens.
void TForm1::View1Click() {}

// Show the document in the web browser.
void TForm1::Preview1Click() {}

// The About box.
void TForm1::About1Click() {}

// Open the update page.
void TForm1::Update1Click() {}

// Open the maker's web page.
void TForm1::GototheOskelswebsite1Click() {}
