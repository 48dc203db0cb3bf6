#pragma once
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The item cards for the view: what a card draws for an item, and which presentation
// editor the card's controls open. Stateless; the item comes from ConfigState.items.
class CardView : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // {empty, general, idLabel, presentationControls, buttonName, kindName, iconSource, iconWidth,
    //  parts: [{kind: "controls"|"button"|"icon"|"gap"|"column", lines, scrolls}]}.
    // A general card has the 40-wide id label left of its parts; the others are the parts
    // alone. The parts are spread over the card's width with equal space between them.
    Q_INVOKABLE QVariantMap card(const QVariantMap &item) const;

    // What the card's control opens: "icon" for "Icon"; for "name" by the item's kind,
    // "analog" (analog sensor), "sensor" (serial sensor) or "name"; "" for anything else.
    Q_INVOKABLE QString presentationEditor(const QVariantMap &item, const QString &choice) const;

    // The remove prompt's question for the item at `index` of `items`, by its position and
    // its name, else its kind's name: "Remove item 3 \"Kitchen\"?". One wording, whichever
    // way the prompt was opened, and the same as the notice of the removal.
    Q_INVOKABLE QString removalQuestion(const QVariantList &items, int index) const;
    // The name of the entry's own remove button: "Remove item 3".
    Q_INVOKABLE QString removeAction(int index) const;
};
