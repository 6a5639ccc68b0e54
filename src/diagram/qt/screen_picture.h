// Pictures without a display: the Qt application object for off-screen drawing, and the screen
// diagram drawn as the paint handler draws it into its off-screen picture.
#pragma once

#include "diagram/any_graph.h"

#include <QImage>

namespace kelvora {

// Creates the Qt application object once (with the offscreen platform unless QT_QPA_PLATFORM says
// otherwise) on a thread kept for the process's life, so that any thread may draw and the object is
// destroyed on its own thread at exit; the caller's locale is left as it was (numbers keep their point).
void EnsureGuiApplication();

// The off-screen picture of the screen diagram: GraphW x GraphH, the axes and grid, then the
// experimental set if ExpShown = 1, then the calculated set if CalcShown = 1.
QImage RenderScreenDiagram(const TAnyGraph& graph);

} // namespace kelvora
