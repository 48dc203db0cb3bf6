#pragma once
#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;
class QWindow;

// The main window never gets smaller than this, in logical pixels.
inline constexpr QSize mainWindowMinimumSize{1000, 800};

// The screen that contains the point, the primary screen when none does.
QScreen *screenAt(QPoint globalPoint);

// Where a frame of the given size goes to sit centred in the work area. A frame larger than
// the work area keeps its title bar inside it.
QPoint centredFramePosition(QSize frameSize, QRect workArea);

// Gets the main window on the screen: normal title bar and buttons, out of full-screen,
// maximised and minimised state, centred at its size on the screen under the pointer,
// minimum size, transparent background, raised controls drawn under any renderer (see
// raisedcontrols.h), shown in the taskbar, shown, then focused.
void showMainWindow(QWindow *window);

// A change is drawn 1 ms after it is asked for instead of Qt's 5 ms: a device's identity
// is on screen at once. Call before the first window; QT_QPA_UPDATE_IDLE_TIME set in the
// environment keeps its own value.
void drawChangesPromptly();
