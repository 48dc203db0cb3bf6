/*
 * Looks an index text up with iconEntry() and gives the image address or the drawn width, both
 * falling back to the placeholder's when there is no entry. entries() doesn't look anything up: it
 * walks the whole table from iconsSWITCH().
 */
#include "iconimages.h"
#include "icons.h"

#include <QVariantMap>

namespace {

// The assets are packaged under the resource root, so "assets/5.png" is qrc:/assets/5.png.
QUrl resourceUrl(const std::string &asset)
{
    return QUrl(QStringLiteral("qrc:/") + QString::fromStdString(asset));
}

} // namespace

const QUrl &Icons::placeholder()
{
    static const QUrl url(QStringLiteral("qrc:/assets/placeholder.png"));
    return url;
}

QUrl Icons::source(const QString &indexText) const
{
    const auto entry = iconEntry(indexText.toStdString());
    return entry ? resourceUrl(entry->asset) : placeholder();
}

int Icons::width(const QString &indexText) const
{
    const auto entry = iconEntry(indexText.toStdString());
    return entry ? entry->width : placeholderWidth;
}

QVariantList Icons::entries() const
{
    QVariantList list;
    const auto &icons = iconsSWITCH();
    list.reserve(static_cast<qsizetype>(icons.size()));
    for (std::size_t k = 0; k < icons.size(); ++k) {
        // The position goes out as text, the form source() and width() take.
        list.append(QVariantMap{{QStringLiteral("index"), QString::number(k)},
                                {QStringLiteral("source"), resourceUrl(icons[k].asset)},
                                {QStringLiteral("width"), icons[k].width}});
    }
    return list;
}
