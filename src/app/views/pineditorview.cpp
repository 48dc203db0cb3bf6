/*
 * Lets the view edit an item's bytes as a plain list of numbers and keeps no state between calls.
 * workingCopy() opens the list, sheet() draws it, choose() returns a new list after a pick and
 * hex() encodes the result. Lists coming in from the view pass through fromVariant() first, and
 * one it refuses leads to a sheet without rows, an unchanged list or an empty text.
 */
#include "pineditorview.h"
#include "viewtext.h"

#include "itemmap.h"
#include "pineditor.h"
#include "pinanalysis.h"

#include <QStringList>

namespace {

QVariantList toVariant(const ItemBytes &bytes)
{
    QVariantList list;
    list.reserve(static_cast<qsizetype>(bytes.size()));
    for (int value : bytes)
        list.append(value);
    return list;
}

// Anything that is not a number 0..255 makes the whole copy unusable.
std::optional<ItemBytes> fromVariant(const QVariantList &list)
{
    ItemBytes bytes;
    bytes.reserve(static_cast<std::size_t>(list.size()));
    for (const QVariant &value : list) {
        bool ok = false;
        const int number = value.toInt(&ok);
        // toInt() clears ok for a value it cannot convert, so text such as "abc" is refused here
        // rather than read as 0.
        if (!ok || number < 0 || number > 255)
            return std::nullopt;
        bytes.push_back(number);
    }
    return bytes;
}

} // namespace

QVariantList PinEditorView::workingCopy(const QString &dataHex) const
{
    const auto working = openWorkingCopy(dataHex.toStdString());
    return working ? toVariant(*working) : QVariantList{};
}

QVariantMap PinEditorView::sheet(const QVariantList &working, const QString &chip,
                                 const QVariantList &items, int index) const
{
    const auto bytes = fromVariant(working);
    const std::string chipType = chip.toStdString();
    // An unusable or empty copy still gets the title, but no rows.
    const PinEditorModel model = bytes && !bytes->empty()
            ? pinEditorRows(*bytes, chipType)
            : PinEditorModel{std::string(pinEditorTitle), {}};
    ItemList list;
    list.reserve(static_cast<std::size_t>(items.size()));
    for (const QVariant &item : items)
        list.push_back(configItemFromMap(item.toMap()));
    // Without a place in the list the copy counts as one more item after it.
    const std::size_t place = index >= 0 ? static_cast<std::size_t>(index) : list.size();
    QVariantList rows;
    for (const PinEditorRow &row : model.rows) {
        QStringList options, labels;
        for (const auto &option : row.options)
            options.append(text(option));
        // Dereferencing bytes is allowed here because the model has rows only when bytes holds a
        // value. The labels are built from the same options, while choose() expects the plain
        // option, not its marked label.
        for (const auto &label : markedPinOptions(row.options, list, place, *bytes, row.position, chipType))
            labels.append(text(label));
        rows.append(QVariantMap{{QStringLiteral("label"), text(row.label)},
                                {QStringLiteral("shown"), text(row.shown)},
                                {QStringLiteral("shownLabel"), text(row.shownLabel)},
                                {QStringLiteral("options"), options},
                                {QStringLiteral("labels"), labels},
                                {QStringLiteral("rowId"), row.rowId}});
    }
    return QVariantMap{{QStringLiteral("title"), text(model.title)}, {QStringLiteral("rows"), rows}};
}

QVariantList PinEditorView::choose(const QVariantList &working, int rowId, const QString &option) const
{
    const auto bytes = fromVariant(working);
    // The view gets its own list back, so a failed choice loses nothing.
    if (!bytes || bytes->empty())
        return working;
    return toVariant(applyPinChoice(*bytes, rowId, option.toStdString()));
}

QString PinEditorView::hex(const QVariantList &working) const
{
    const auto bytes = fromVariant(working);
    return bytes ? text(byteListToHexString(*bytes)) : QString();
}
