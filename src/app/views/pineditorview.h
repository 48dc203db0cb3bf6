#pragma once
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The pin editor sheet for the view. The sheet keeps the working copy (a list of numbers)
// while it is open; these turn it into rows, apply a choice to it and encode it.
class PinEditorView : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The working copy of an item's "data"; empty when the text cannot be read.
    Q_INVOKABLE QVariantList workingCopy(const QString &dataHex) const;
    // {title, rows: [{label, shown, shownLabel, options, labels, rowId}]} for the working
    // copy's kind; `shownLabel` marks a current pin the chip lacks.
    // `labels` are the options as listed: a chip pin is followed by what it risks and by
    // the items of `items` (the list; the edited item is at `index`) that use it already.
    Q_INVOKABLE QVariantMap sheet(const QVariantList &working, const QString &chip,
                                  const QVariantList &items = {}, int index = -1) const;
    // The working copy after choosing `option` (as the row lists it) in row `rowId`.
    Q_INVOKABLE QVariantList choose(const QVariantList &working, int rowId, const QString &option) const;
    // The "data" text of a working copy.
    Q_INVOKABLE QString hex(const QVariantList &working) const;
};
