#include "raisedcontrols.h"

#include <QPointer>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The Material style's shadow, made as the `layer.effect` of a raised control: an instance
// of the style's own QML type, whose class is named after it.
bool isElevationEffect(const QQuickItem *item)
{
    static constexpr char name[] = "ElevationEffect_";
    return std::strncmp(item->metaObject()->className(), name, sizeof name - 1) == 0;
}

// Hidden parts are not drawn: the walk looks at them in the frame that shows them.
void collectRaised(QQuickItem *item, std::vector<QPointer<QQuickItem>> &raised)
{
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible())
            continue;
        if (isElevationEffect(child)) {
            if (auto *control = child->property("sourceItem").value<QQuickItem *>())
                raised.emplace_back(control);
            continue;
        }
        collectRaised(child, raised);
    }
}

} // namespace

void keepRaisedControlsDrawn(QQuickWindow *window)
{
    // The renderer is known once the scene is set up for the first frame: Qt falls back to
    // the software one when no GPU interface can be made. Each frame, after the items are
    // laid out and before the scene is taken over for drawing, a control made or re-enabled
    // since the last frame is caught before it shows.
    auto watch = std::make_shared<QMetaObject::Connection>();
    *watch = QObject::connect(window, &QQuickWindow::afterAnimating, window, [window, watch] {
        if (window->rendererInterface()->graphicsApi() != QSGRendererInterface::Software) {
            QObject::disconnect(*watch);
            return;
        }
        std::vector<QPointer<QQuickItem>> raised;
        collectRaised(window->contentItem(), raised);
        // Switching a layer off deletes its effect items: done once the walk is over.
        for (const QPointer<QQuickItem> &control : raised)
            if (control)
                QQmlProperty::write(control, QStringLiteral("layer.enabled"), false);
    });
}
