// TForm1: the batch conversions to and from containers.
#include "qdx_gui_unit.h"

// Unpack the chosen containers into a folder.
void TForm1::FromQDX1Click() {}

// Pack the chosen files into a folder.
void TForm1::ToQDX1Click() {}
