#include "screenshot.h"

#include "atomicfile.h"

#include <QBuffer>
#include <QImage>
#include <QPointer>
#include <QQuickWindow>

#include <memory>

QString screenshotPath(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--screenshot"));
    if (at < 0 || at + 1 >= arguments.size())
        return {};
    return arguments.at(at + 1);
}

namespace {

bool writePng(const QImage &image, const QString &path)
{
    if (image.isNull())
        return false;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "PNG") && writeFileAtomically(path, png);
}

} // namespace

void saveFirstFrame(QQuickWindow *window, const QString &path,
                    std::function<void(bool written)> done)
{
    // frameSwapped comes from the render thread when rendering is threaded: grab on this
    // thread once the event loop gets to it, and only for the first frame.
    auto connection = std::make_shared<QMetaObject::Connection>();
    QPointer<QQuickWindow> guarded(window);
    *connection = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [guarded, path, done, connection]() {
            if (!*connection)
                return;
            QObject::disconnect(*connection);
            *connection = {};
            done(guarded && writePng(guarded->grabWindow(), path));
        },
        Qt::QueuedConnection);
}
