#include "overlaywatch.h"

#include <QMetaMethod>

namespace {

// The popup drawn in this item: each popup owns the item it is drawn in. Null for anything
// else on the overlay (the dimmed backgrounds of modal popups).
QObject *popupOf(const QQuickItem *item)
{
    QObject *owner = item ? item->parent() : nullptr;
    return owner && owner->inherits("QQuickPopup") ? owner : nullptr;
}

bool isToolTip(const QObject *popup)
{
    return popup && popup->inherits("QQuickToolTip");
}

} // namespace

void OverlayWatch::setOverlay(QQuickItem *overlay)
{
    if (overlay == m_overlay)
        return;
    if (m_overlay)
        m_overlay->disconnect(this);
    m_overlay = overlay;
    if (m_overlay)
        connect(m_overlay, &QQuickItem::childrenChanged, this, &OverlayWatch::watchChildren);
    watchChildren();
    emit overlayChanged();
}

// A popup's item joins the overlay when the popup first opens, before the popup announces
// that it shows; the item turns visible each time it opens.
void OverlayWatch::watchChildren()
{
    m_watched.removeAll(nullptr);
    if (m_overlay) {
        for (QQuickItem *child : m_overlay->childItems()) {
            if (m_watched.contains(child))
                continue;
            m_watched.append(child);
            connect(child, &QQuickItem::visibleChanged, this, &OverlayWatch::updateModalOpen);
            if (QObject *popup = popupOf(child)) {
                const int aboutToShow = popup->metaObject()->indexOfSignal("aboutToShow()");
                if (aboutToShow >= 0)
                    connect(popup, popup->metaObject()->method(aboutToShow), this,
                            metaObject()->method(metaObject()->indexOfSlot("popupShows()")));
            }
        }
    }
    updateModalOpen();
}

// A tool tip that closes and opens again in the middle of its closing never hides its item,
// but it always announces that it shows.
void OverlayWatch::popupShows()
{
    QObject *popup = sender();
    if (!popup || popup->property("keepsToolTips").toBool())
        return;
    if (!isToolTip(popup)) {
        closeToolTips(nullptr);
        return;
    }
    // A tool tip kept open by its control (a tapped mark) opens again once a modal dialog has
    // taken the pointer from it: it waits until the dialog has closed. It is closed once it
    // has finished opening.
    if (m_modalOpen && !inOpenPopup(popup->property("parent").value<QQuickItem *>())) {
        QMetaObject::invokeMethod(popup, "close", Qt::QueuedConnection);
        return;
    }
    closeToolTips(popup);
}

bool OverlayWatch::inOpenPopup(const QQuickItem *control) const
{
    for (const QQuickItem *child : m_overlay->childItems()) {
        const QObject *popup = popupOf(child);
        if (child->isVisible() && popup && !isToolTip(popup) && child->isAncestorOf(control))
            return true;
    }
    return false;
}

void OverlayWatch::closeToolTips(const QObject *except)
{
    for (QQuickItem *child : m_overlay->childItems()) {
        QObject *popup = popupOf(child);
        if (popup != except && child->isVisible() && isToolTip(popup))
            QMetaObject::invokeMethod(popup, "close");
    }
}

void OverlayWatch::updateModalOpen()
{
    bool modal = false;
    if (m_overlay) {
        for (const QQuickItem *child : m_overlay->childItems()) {
            const QObject *popup = popupOf(child);
            modal = modal || (child->isVisible() && popup && popup->property("modal").toBool());
        }
    }
    if (modal == m_modalOpen)
        return;
    m_modalOpen = modal;
    emit modalOpenChanged();
}
