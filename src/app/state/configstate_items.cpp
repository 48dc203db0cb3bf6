// Operations on the items of the list: adding from the catalogue, the pin editor's
// write-back, presentation settings and removal. Each change is saved at once.
#include "configstate.h"

#include "addpin.h"
#include "bottomnavigton.h"
#include "bytelayout.h"
#include "hex.h"
#include "itemdata.h"
#include "pinanalysis.h"
#include "undotexts.h"

#include <QStringList>

namespace {

// One item as the view holds it: its keys and texts.
QVariant itemForView(const ConfigItem &item)
{
    QVariantMap map;
    for (const auto &[key, value] : item.members())
        map.insert(QString::fromStdString(key), QString::fromStdString(value));
    return map;
}

} // namespace

ConfigItem *ConfigState::itemAt(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_data.size())
        return nullptr;
    return &m_data[static_cast<std::size_t>(index)];
}

// Nothing else on screen depends on one item, so only its row is redrawn.
void ConfigState::itemChanged(int index)
{
    endUndo();
    saveincahe();
    if (const ConfigItem *item = itemAt(index))
        m_itemModel->setItem(index, itemForView(*item));
    refreshPinWarnings();
}

void ConfigState::itemsReplaced()
{
    QVariantList list;
    list.reserve(static_cast<qsizetype>(m_data.size()));
    for (const ConfigItem &item : m_data)
        list.append(itemForView(item));
    m_itemModel->setItems(list);
    refreshPinWarnings();
}

void ConfigState::callback(const QString &addRequestJson)
{
    if (refuseListChange())
        return;
    auto item = itemFromAddRequest(addRequestJson.toStdString(), ctype().toStdString());
    if (!item)
        return;
    endUndo();
    m_data.push_back(std::move(*item));
    saveincahe();
    m_itemModel->appendItem(itemForView(m_data.back()));
    refreshPinWarnings();
}

// The pin editor hands back the whole record; a text that is not hex would make the
// item unreadable, so it is not taken.
void ConfigState::Callback(const QString &hex, int index)
{
    if (refuseListChange())
        return;
    ConfigItem *item = itemAt(index);
    const std::string text = hex.toStdString();
    if (!item || !hexStringToList(text))
        return;
    item->set(itemkey::data, text);
    itemChanged(index);
}

void ConfigState::changetimerremove(int index)
{
    if (!itemAt(index))
        return;
    endUndo();
    m_data.erase(m_data.begin() + index);
    m_itemModel->removeItem(index);
    refreshPinWarnings();
}

void ConfigState::removeItem(int index)
{
    if (refuseListChange())
        return;
    const ConfigItem *item = itemAt(index);
    if (!item)
        return;
    const QString removed = undotext::removed(QString::fromStdString(item->value(itemkey::name)), index + 1);
    UndoPoint before = m_undoHistory->point();
    changetimerremove(index);
    saveincahe();
    m_undoHistory->offer(std::move(before), removed);
}

void ConfigState::setItemIcon(int index, const QString &icon)
{
    if (refuseListChange())
        return;
    ConfigItem *item = itemAt(index);
    if (!item)
        return;
    item->set(itemkey::icon, icon.toStdString());
    itemChanged(index);
}

void ConfigState::setItemName(int index, const QString &name)
{
    if (refuseListChange())
        return;
    ConfigItem *item = itemAt(index);
    if (!item)
        return;
    item->set(itemkey::name, name.toStdString());
    itemChanged(index);
}

// The mode lives in the analog sensor's bytes; a "data" that cannot be read, or that is
// not an analog sensor's, is left as it was. Bytes 1 and 4 are written only when the mode
// changes: byte 1 also holds the resistor (or "Reverse") chosen in the pin editor, which a
// rename or a new range must not reset.
void ConfigState::applyAnalogSettings(int index, const QString &name, const QString &min,
                                      const QString &max, int mode)
{
    if (refuseListChange())
        return;
    ConfigItem *item = itemAt(index);
    if (!item)
        return;
    item->set(itemkey::name, name.toStdString());
    item->set(itemkey::min, min.toStdString());
    const auto bytes = itemBytes(*item);
    if (bytes && byteAt(*bytes, pos::kind, -1) == kind::analogSensor && analogModeOf(*bytes) != mode)
        item->set(itemkey::data, byteListToHexString(applyAnalogMode(*bytes, mode)));
    item->set(itemkey::max, max.toStdString());
    itemChanged(index);
}

void ConfigState::applySensorSettings(int index, const QString &name, const QString &min,
                                      const QString &max, const QString &unit,
                                      const QString &step, const QString &vari)
{
    if (refuseListChange())
        return;
    ConfigItem *item = itemAt(index);
    if (!item)
        return;
    item->set(itemkey::name, name.toStdString());
    item->set(itemkey::min, min.toStdString());
    item->set(itemkey::unit, unit.toStdString());
    item->set(itemkey::step, step.toStdString());
    item->set(itemkey::vari, vari.toStdString());
    // "data" is written anew from its unchanged bytes.
    if (const auto bytes = itemBytes(*item))
        item->set(itemkey::data, byteListToHexString(*bytes));
    item->set(itemkey::max, max.toStdString());
    itemChanged(index);
}

void ConfigState::refreshPinWarnings()
{
    const std::vector<PinFinding> findings = analysePins(m_data, ctype().toStdString());
    // Each reason is made once and shared by every card it names: a pin that all items of
    // a long list use is one text, not one copy per card.
    QVariantList reasons;
    reasons.reserve(static_cast<qsizetype>(findings.size()));
    for (const PinFinding &finding : findings)
        reasons.append(QString::fromStdString(finding.reason));
    QVariantList warnings;
    warnings.reserve(static_cast<qsizetype>(m_data.size()));
    for (const std::vector<std::size_t> &places : findingsPerItem(findings, m_data.size())) {
        QVariantList texts;
        for (std::size_t place : places)
            texts.append(reasons.at(static_cast<qsizetype>(place)));
        warnings.append(QVariant(texts));
    }
    m_itemModel->setWarnings(warnings);
}
