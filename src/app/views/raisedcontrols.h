#pragma once

class QQuickWindow;

// Qt Quick's software renderer (no usable GPU, or QT_QUICK_BACKEND=software) cannot draw
// shader effects, and the Material controls draw their raised look through a layer whose
// effect is one: the tool bar, buttons with a colour, the drawer, menus and dialogs would
// lose their whole background there, not just their shadow. Under that renderer the window
// switches such layers off before each frame: the controls are drawn flat, in their colours.
// Any other renderer is left alone.
void keepRaisedControlsDrawn(QQuickWindow *window);
