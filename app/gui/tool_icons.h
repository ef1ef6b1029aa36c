// The tool buttons' 16x16 pictures, drawn at start-up: a coloured one for the
// normal look and a grey one for the disabled look.
#ifndef QDX_TOOL_ICONS_H
#define QDX_TOOL_ICONS_H

#include <QIcon>

namespace qdx {

enum class ToolIcon { Open, Close, Save, Find, Link, Font, Preview, Exit };

QIcon MakeToolIcon(ToolIcon icon);

}  // namespace qdx

#endif
