#pragma once
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The icon table for the view: the packaged image of an index text and the width it is
// drawn at. An index text that is not 0..127 shows a neutral placeholder.
class Icons : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // Every entry in index order as {index, source, width}, for the icon menus.
    Q_PROPERTY(QVariantList entries READ entries CONSTANT)

public:
    using QObject::QObject;

    static const QUrl &placeholder();
    static constexpr int placeholderWidth = 27;

    Q_INVOKABLE QUrl source(const QString &indexText) const;
    Q_INVOKABLE int width(const QString &indexText) const;
    QVariantList entries() const;
};
