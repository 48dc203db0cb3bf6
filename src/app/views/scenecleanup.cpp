#include "scenecleanup.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickWindow>

void flushReleasedSceneTextures()
{
    // The images' texture factories go away through deferred deletes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QQuickWindow unseen;
    unseen.grabWindow();
}
