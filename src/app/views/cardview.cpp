/*
 * Translates items into what the QML view can draw or ask. An item's map becomes a config item,
 * cardModel decides what its card shows, and card flattens that model into maps, lists and
 * strings. The remaining methods pick the editor for a control and word the removal prompt. No
 * state is kept between calls, so they can be called in any order.
 */
#include "cardview.h"
#include "viewtext.h"

#include "bytelayout.h"
#include "card.h"
#include "iconimages.h"
#include "itemdata.h"
#include "itemmap.h"
#include "undotexts.h"

#include <QStringList>

namespace {

QVariantMap part(const QString &kind)
{
    return QVariantMap{{QStringLiteral("kind"), kind}};
}

QVariantMap column(const std::vector<std::string> &lines, bool scrolls)
{
    QStringList shown;
    for (const auto &line : lines)
        shown.append(text(line));
    return QVariantMap{{QStringLiteral("kind"), QStringLiteral("column")},
                       {QStringLiteral("lines"), shown},
                       {QStringLiteral("scrolls"), scrolls}};
}

QVariantList parts(const CardModel &model)
{
    QVariantList row;
    const bool general = model.showsIdLabel;
    // A general card gets its controls as one part, the other kind as four; with a kind name and
    // one summary column that makes six parts.
    if (model.presentationControls) {
        if (general) {
            row.append(part(QStringLiteral("controls")));
        } else {
            // The ir hub's own row: button, gap, icon, gap, then its pins.
            row.append(part(QStringLiteral("button")));
            row.append(part(QStringLiteral("gap")));
            row.append(part(QStringLiteral("icon")));
            row.append(part(QStringLiteral("gap")));
        }
    }
    if (model.showsKindName)
        row.append(column({model.kindName}, false));
    // A gap carries its kind alone, without lines or scrolls.
    for (const CardPart &summary : model.summary)
        row.append(summary.gap ? part(QStringLiteral("gap")) : column(summary.lines, summary.scrolls));
    return row;
}

// The item's own name, else its kind's name as the card shows it; "" when it has neither.
QString nameOf(const QVariant &item)
{
    const QVariantMap map = item.toMap();
    const QString name = map.value(QStringLiteral("name")).toString();
    if (!name.isEmpty())
        return name;
    // The kind name may carry a five-character prefix that does not belong in a sentence:
    // "name:Relay" becomes "Relay", while "Relay" stays as it is.
    QString kind = text(cardModel(configItemFromMap(map)).kindName);
    if (kind.startsWith(QLatin1String("name:")))
        kind.remove(0, 5);
    return kind;
}

} // namespace

QVariantMap CardView::card(const QVariantMap &item) const
{
    const CardModel model = cardModel(configItemFromMap(item));
    // This map holds no other key, so the view has to test empty before it reads the rest.
    if (model.empty)
        return QVariantMap{{QStringLiteral("empty"), true}};

    const Icons icons;
    // A negative index means no icon and is passed on as empty text; index 0 is a real icon, "0".
    const QString iconText = model.iconIndex >= 0 ? QString::number(model.iconIndex) : QString();
    return QVariantMap{
        {QStringLiteral("empty"), false},
        {QStringLiteral("general"), model.showsIdLabel},
        {QStringLiteral("idLabel"), text(model.idLabel)},
        {QStringLiteral("presentationControls"), model.presentationControls},
        {QStringLiteral("buttonName"), text(model.buttonName)},
        {QStringLiteral("kindName"), text(model.kindName)},
        {QStringLiteral("iconSource"), icons.source(iconText)},
        {QStringLiteral("iconWidth"), icons.width(iconText)},
        {QStringLiteral("parts"), parts(model)},
    };
}

QString CardView::presentationEditor(const QVariantMap &item, const QString &choice) const
{
    // Both choices are matched with their exact case, so "icon" or "Name" opens nothing.
    if (choice == QLatin1String("Icon"))
        return QStringLiteral("icon");
    if (choice != QLatin1String("name"))
        return {};
    const auto bytes = itemBytes(configItemFromMap(item));
    // An item that yields no bytes gets -1 in place of a kind and ends at the plain name editor.
    const int kindCode = bytes ? byteAt(*bytes, pos::kind, -1) : -1;
    if (kindCode == kind::analogSensor)
        return QStringLiteral("analog");
    if (kindCode == kind::serialSensor)
        return QStringLiteral("sensor");
    return QStringLiteral("name");
}

QString CardView::removalQuestion(const QVariantList &items, int index) const
{
    // The index counts from 0 and the wording from 1, so index 2 asks about item 3; an index
    // outside the list gives an empty name instead of reading past its end.
    const QString name = index >= 0 && index < items.size() ? nameOf(items.at(index)) : QString();
    return undotext::removeQuestion(name, index + 1);
}

QString CardView::removeAction(int index) const
{
    return undotext::removeAction(index + 1);
}
