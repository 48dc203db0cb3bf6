#pragma once
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The kind catalogue for the panel beside the item list: each row's label and the add
// request a tap on it sends to ConfigState.callback.
class KindCatalogue : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // [{label, request}] in catalogue order.
    Q_PROPERTY(QVariantList rows READ rows CONSTANT)

public:
    using QObject::QObject;

    static QVariantList rows();
};
