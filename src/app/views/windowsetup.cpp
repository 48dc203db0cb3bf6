#include "windowsetup.h"

#include "raisedcontrols.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

void drawChangesPromptly()
{
    // Without a display that paces frames, Qt waits this long after a requested update
    // so that more events can join the frame; events that come together are still drawn
    // in one frame. Zero would redraw a running animation back to back.
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "1");
}

QScreen *screenAt(QPoint globalPoint)
{
    if (QScreen *screen = QGuiApplication::screenAt(globalPoint))
        return screen;
    return QGuiApplication::primaryScreen();
}

QPoint centredFramePosition(QSize frameSize, QRect workArea)
{
    const int x = workArea.x() + (workArea.width() - frameSize.width()) / 2;
    const int y = workArea.y() + (workArea.height() - frameSize.height()) / 2;
    return {qMax(workArea.x(), x), qMax(workArea.y(), y)};
}

namespace {

// A plain top-level window: system title bar with minimise, maximise and close, and a
// taskbar entry (tool and splash windows get none).
void useNormalTitleBar(QWindow *window)
{
    window->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                     | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
}

void centreOnScreenUnderPointer(QWindow *window)
{
    QScreen *screen = screenAt(QCursor::pos());
    if (!screen)
        return;
    window->setScreen(screen);
    const QMargins frame = window->frameMargins();
    const QSize frameSize = window->size().grownBy(frame);
    const QPoint topLeft = centredFramePosition(frameSize, screen->availableGeometry());
    window->setFramePosition(topLeft);
}

} // namespace

void showMainWindow(QWindow *window)
{
    useNormalTitleBar(window);
    // Leaves full-screen, maximised and minimised state in one step.
    window->setWindowStates(Qt::WindowNoState);
    centreOnScreenUnderPointer(window);
    window->setMinimumSize(mainWindowMinimumSize);
    if (auto *quickWindow = qobject_cast<QQuickWindow *>(window)) {
        quickWindow->setColor(Qt::transparent);
        keepRaisedControlsDrawn(quickWindow);
    }
    window->show();
    window->requestActivate();
}
