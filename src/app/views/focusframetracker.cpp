#include "focusframetracker.h"

namespace {

// Controls say how they took the focus; text fields show their caret whichever way it came.
bool isTextField(const QQuickItem *item)
{
    return item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

// A dialog, drawer or menu holds the focus for its controls; framing it would frame the
// whole popup.
bool isContainer(const QQuickItem *item)
{
    return item->inherits("QQuickPopupItem") || item->inherits("QQuickPane") || item->inherits("QQuickOverlay")
           || item == item->window()->contentItem();
}

// A list that moves its highlight with the arrow keys (a menu's options) gives the focus to
// the entry it highlights, or keeps it itself: that entry is the one to show.
QQuickItem *highlightedEntry(QQuickItem *focused)
{
    if (focused && focused->inherits("QQuickItemView"))
        focused = focused->property("currentItem").value<QQuickItem *>();
    return focused && focused->isVisible() && focused->property("highlighted").toBool() ? focused : nullptr;
}

} // namespace

bool FocusFrameTracker::framed(const QQuickItem *item)
{
    if (!item || !item->window() || !item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return false;
    if (isTextField(item))
        return true;
    if (isContainer(item))
        return false;
    const QVariant visualFocus = item->property("visualFocus");
    if (visualFocus.isValid())
        return visualFocus.toBool();
    return item->activeFocusOnTab();
}

void FocusFrameTracker::setWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    disconnect(m_focusWatch);
    disconnect(m_frameWatch);
    m_window = window;
    if (window) {
        m_focusWatch = connect(window, &QQuickWindow::activeFocusItemChanged, this, &FocusFrameTracker::update);
        // The target moves when its list scrolls or its dialog opens, and a control says how
        // it took the focus only after it took it: both are looked at again before each frame.
        m_frameWatch = connect(window, &QQuickWindow::afterAnimating, this, &FocusFrameTracker::update);
    }
    emit windowChanged();
    update();
}

void FocusFrameTracker::update()
{
    QQuickItem *focused = m_window ? m_window->activeFocusItem() : nullptr;
    QQuickItem *target = highlightedEntry(focused);
    if (!target && framed(focused))
        target = focused;
    if (target != m_target) {
        disconnect(m_targetWatch);
        m_target = target;
        if (target)
            m_targetWatch = connect(target, &QQuickItem::visibleChanged, this, &FocusFrameTracker::update);
        emit targetChanged();
    }
    const QRectF rect = target ? target->mapRectToScene(QRectF(0, 0, target->width(), target->height())) : QRectF();
    if (rect == m_rect)
        return;
    m_rect = rect;
    emit rectChanged();
}
