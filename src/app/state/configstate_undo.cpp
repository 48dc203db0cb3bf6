// Undo of the destructive actions: Clean, removing an item, loading a configuration file over
// a list and importing a backup. One action can be taken back, until the next change.
#include "configstate.h"

#include "preferencekeys.h"
#include "preferencestore.h"

UndoPoint ConfigState::undoPoint()
{
    flushDetailsSave();
    UndoPoint point;
    point.data = m_data;
    point.icon = m_icon;
    point.name = m_name;
    point.companyname = m_companyname;
    point.nameEditor = m_nameEditor;
    point.companyEditor = m_companyEditor;
    point.ctype = ctype();
    point.macaddress = macaddress();
    point.deviceid = deviceid();
    point.devicekey = devicekey();
    point.onlinemode = m_onlinemode;
    point.selectedBaudRate = selectedBaudRate();
    point.hash = m_hash;
    if (m_services.preferences)
        point.storedRecord = m_services.preferences->value(preferencekeys::dataseved);
    return point;
}

void ConfigState::offerUndo(UndoPoint point, const QString &text)
{
    m_undo = std::move(point);
    ++m_undoId;
    emit undoChanged();
    emit notice(text);
    emit undoOffered(m_undoId);
}

void ConfigState::endUndo()
{
    if (!m_undo)
        return;
    m_undo.reset();
    emit undoChanged();
}

void ConfigState::endUndoUnlessSameDevice()
{
    if (m_undo && (m_undo->ctype != ctype() || m_undo->macaddress != macaddress()
                   || m_undo->deviceid != deviceid() || m_undo->devicekey != devicekey()))
        endUndo();
}

void ConfigState::undo()
{
    if (!m_undo || refuseListChange())
        return;
    UndoPoint point = std::move(*m_undo);
    m_undo.reset();

    m_data = std::move(point.data);
    m_icon = point.icon;
    m_name = point.name;
    m_companyname = point.companyname;
    m_deviceLink->setIdentity({point.ctype, point.macaddress, point.deviceid, point.devicekey});
    m_onlinemode = point.onlinemode;
    m_flasher->setSelectedBaudRate(point.selectedBaudRate);
    m_hash = point.hash;
    itemsReplaced(); // the pin warnings too, also when the chip came back with the list

    // The record goes back as it was stored, not written anew: a save now could differ from
    // it (a record of an older program, items this one could not read).
    if (PreferenceStore *prefs = m_services.preferences) {
        if (point.storedRecord)
            storeSavedData(*point.storedRecord);
        else
            prefs->remove(preferencekeys::dataseved);
    }
    if (point.nameEditor != m_nameEditor || point.companyEditor != m_companyEditor) {
        m_nameEditor = point.nameEditor;
        m_companyEditor = point.companyEditor;
        emit editorsChanged();
    }
    emit undoChanged();
    emit changed();
}
