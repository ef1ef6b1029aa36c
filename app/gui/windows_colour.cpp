#include "windows_colour.h"

namespace qdx {

namespace {

struct SystemColour {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// Windows system colour indices (COLOR_SCROLLBAR = 0 ... COLOR_MENUBAR = 30)
// and the palette colour that serves the same purpose.
SystemColour PaletteColourFor(int index) {
    constexpr auto A = QPalette::Active;
    constexpr auto I = QPalette::Inactive;
    switch (index) {
    case 0: return {A, QPalette::Button};                  // scroll bar
    case 1: return {A, QPalette::Window};                  // desktop
    case 2: return {A, QPalette::Highlight};               // active caption
    case 3: return {I, QPalette::Highlight};               // inactive caption
    case 4: return {A, QPalette::Window};                  // menu
    case 5: return {A, QPalette::Base};                    // window background
    case 6: return {A, QPalette::Shadow};                  // window frame
    case 7: return {A, QPalette::WindowText};              // menu text
    case 8: return {A, QPalette::Text};                    // window text
    case 9: return {A, QPalette::HighlightedText};         // caption text
    case 10: return {A, QPalette::Button};                 // active border
    case 11: return {I, QPalette::Button};                 // inactive border
    case 12: return {A, QPalette::Mid};                    // application workspace
    case 13: return {A, QPalette::Highlight};              // highlight
    case 14: return {A, QPalette::HighlightedText};        // highlighted text
    case 15: return {A, QPalette::Button};                 // button face
    case 16: return {A, QPalette::Dark};                   // button shadow
    case 17: return {QPalette::Disabled, QPalette::Text};  // grey text
    case 18: return {A, QPalette::ButtonText};             // button text
    case 19: return {I, QPalette::HighlightedText};        // inactive caption text
    case 20: return {A, QPalette::Light};                  // button highlight
    case 21: return {A, QPalette::Shadow};                 // 3-D dark shadow
    case 22: return {A, QPalette::Midlight};               // 3-D light
    case 23: return {A, QPalette::ToolTipText};            // tooltip text
    case 24: return {A, QPalette::ToolTipBase};            // tooltip background
    case 26: return {A, QPalette::Link};                   // hot-tracked item
    case 27: return {A, QPalette::Highlight};              // active caption gradient
    case 28: return {I, QPalette::Highlight};              // inactive caption gradient
    case 29: return {A, QPalette::Highlight};              // menu highlight
    case 30: return {A, QPalette::Window};                 // menu bar
    default: return {A, QPalette::Text};
    }
}

}  // namespace

QColor ColorFromWindowsColour(int32_t colour, const QPalette &palette) {
    const uint32_t bits = uint32_t(colour);
    if (colour < 0) {
        const SystemColour system = PaletteColourFor(int(bits & 0xFF));
        return palette.color(system.group, system.role);
    }
    // Only the low three bytes name the colour; the top byte of a non-negative
    // value selects a palette mode that plain drawing ignores.
    return QColor(int(bits & 0xFF), int((bits >> 8) & 0xFF), int((bits >> 16) & 0xFF));
}

int32_t WindowsColourFromColor(const QColor &color) {
    const QColor rgb = color.toRgb();
    return int32_t(uint32_t(rgb.red()) | uint32_t(rgb.green()) << 8 | uint32_t(rgb.blue()) << 16);
}

QFont FontFromRecord(const FontRecord &record) {
    QFont font(record.family);
    font.setPointSize(record.points > 0 ? record.points : FontRecord().points);
    font.setBold(record.bold);
    font.setItalic(record.italic);
    font.setUnderline(record.underline);
    font.setStrikeOut(record.strikeOut);
    return font;
}

}  // namespace qdx
