// Colours as the settings file and the font record keep them: a signed 32-bit
// Windows colour, either explicit (0x00BBGGRR, red in the lowest byte) or a
// system colour (top bit set, the index in the lowest byte), shown here as
// the matching colour of the widget palette. Also the font record as a Qt font.
#ifndef QDX_WINDOWS_COLOUR_H
#define QDX_WINDOWS_COLOUR_H

#include <QColor>
#include <QFont>
#include <QPalette>
#include <cstdint>

#include "prompts.h"

namespace qdx {

// The window-text system colour, 0x80000008 (written as -2147483640).
constexpr int32_t WindowTextSystemColour = INT32_MIN + 8;

// The colour to show for a Windows colour. A system colour takes the palette's
// colour for the same purpose (window text -> Text, window -> Base, ...); an
// index without a counterpart shows as the palette's Text colour.
QColor ColorFromWindowsColour(int32_t colour, const QPalette &palette);

// An explicit Windows colour (0x00BBGGRR) for a chosen colour; alpha is dropped.
int32_t WindowsColourFromColor(const QColor &color);

// The record's family, size and styles as a Qt font; a size of 0 or less
// (no size a font can have) shows at the default 9 points.
QFont FontFromRecord(const FontRecord &record);

}  // namespace qdx

#endif
