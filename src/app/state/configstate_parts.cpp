// The parts that keep the work in files, between runs and for Undo, and what each is given of
// the work: a copy of it as it stands, and the ways it may change it. The operations the view
// and the programs call on the state forward to them.
#include "configstate.h"

#include "widget.h"
#include "widgetfile.h"
#include "uploadtexts.h"

void ConfigState::makeParts()
{
    m_undoHistory = new UndoHistory({[this] { return undoPoint(); }, [this] { return refuseListChange(); },
                                     [this](UndoPoint point) { restoreUndoPoint(std::move(point)); }},
                                    this);
    m_savedWork = new SavedWork(m_services,
                                {[this] { return savedRecord(); }, [this](const SavedValues &v) { restoreWork(v); }},
                                this);
    WorkFilesHooks fileHooks;
    fileHooks.work = [this] { return fileWork(); };
    fileHooks.refused = [this] { return refuseListChange(); };
    fileHooks.replaceItems = [this](ItemList items) { replaceItems(std::move(items)); };
    fileHooks.describeWidget = [this] { return makeFileWidget(); };
    fileHooks.takeWidget = [this](const WidgetFile &file) { takeWidget(file); };
    fileHooks.takeBackup = [this](const SavedValues &values) { return takeBackup(values); };
    m_files = new WorkFiles(m_services, m_settings, std::move(fileHooks), m_undoHistory, m_savedWork, this);

    connect(m_undoHistory, &UndoHistory::notice, this, &ConfigState::notice);
    connect(m_undoHistory, &UndoHistory::undoChanged, this, &ConfigState::undoChanged);
    connect(m_undoHistory, &UndoHistory::undoOffered, this, &ConfigState::undoOffered);
    connect(m_undoHistory, &UndoHistory::undone, this, &ConfigState::changed);
    connect(m_savedWork, &SavedWork::notice, this, &ConfigState::notice);
    connect(m_savedWork, &SavedWork::credentialsChanged, this, &ConfigState::credentialsChanged);
    connect(m_savedWork, &SavedWork::loaded, this, &ConfigState::savedWorkLoaded);
    connect(m_files, &WorkFiles::notice, this, &ConfigState::notice);
}

// --- saved work ---------------------------------------------------------------------------

void ConfigState::_loadPreferences()
{
    m_savedWork->restoreCredentials();
    m_savedWork->load();
}

void ConfigState::loadSavedWork()
{
    m_savedWork->load();
}

void ConfigState::saveincahe()
{
    m_savedWork->save();
}

void ConfigState::useCredentials(const QString &serverKey, const QString &password, const QString &server)
{
    m_savedWork->useCredentials(serverKey, password, server);
}

SavedRecord ConfigState::savedRecord() const
{
    SavedRecord work;
    work.data = m_data;
    work.name = m_name.toStdString();
    work.icon = m_icon.toStdString();
    work.companyname = m_companyname.toStdString();
    work.ctype = ctype().toStdString();
    work.macaddress = macaddress().toStdString();
    work.deviceid = deviceid().toStdString();
    work.devicekey = devicekey().toStdString();
    work.onlinemode = m_onlinemode;
    work.selectedBaudRate = selectedBaudRate().toStdString();
    work.hash = m_hash.toStdString();
    return work;
}

void ConfigState::restoreWork(const SavedValues &values)
{
    if (values.icon)
        m_icon = QString::fromStdString(*values.icon);
    if (values.name)
        m_name = QString::fromStdString(*values.name);
    if (values.companyname)
        m_companyname = QString::fromStdString(*values.companyname);
    if (values.data)
        m_data = *values.data;
    itemsReplaced();
}

// The drawer's two text fields take the names only from a record that was whole.
void ConfigState::savedWorkLoaded(bool whole)
{
    if (whole) {
        m_nameEditor = m_name;
        m_companyEditor = m_companyname;
        emit editorsChanged();
    }
    emit changed();
}

// --- files --------------------------------------------------------------------------------

void ConfigState::saveZozFile() { m_files->saveZozFile(); }
void ConfigState::_pickFile() { m_files->loadZozFile(); }
void ConfigState::_savewidget() { m_files->saveWidgetFile(); }
void ConfigState::_loadWidget() { m_files->loadWidgetFile(); }
void ConfigState::_saveBoth() { m_files->saveBoth(); }
void ConfigState::_exportCache() { m_files->exportBackup(); }
void ConfigState::_importCache() { m_files->importBackup(); }
void ConfigState::_pickFilekeys() { m_files->loadKeys(); }

FileWork ConfigState::fileWork() const
{
    FileWork work;
    work.data = m_data;
    work.name = m_name;
    work.companyname = m_companyname;
    work.ctype = ctype();
    work.fullwidget = m_fullwidget;
    work.hash = m_hash;
    return work;
}

// Not saved here: the next change of the list saves it with the rest of the work.
void ConfigState::replaceItems(ItemList items)
{
    endUndo();
    m_data = std::move(items);
    itemsReplaced();
    emit changed();
}

bool ConfigState::makeFileWidget()
{
    const Generation generation = createwidgetx(m_data, m_name.toStdString(), m_icon.toStdString());
    if (generation.error) {
        emit errorDialog(uploadtext::createWidgetFailed);
        return false;
    }
    // The items took "idc": the list Undo would bring back is not this one any more.
    endUndo();
    m_fullwidget = generation.fullwidget;
    m_hash = QString::fromStdString(widgetHash(m_fullwidget));
    itemsReplaced();
    emit changed();
    return true;
}

// The file's own hash is shown, not the recomputed one; the drawer's text fields keep what
// the user typed.
void ConfigState::takeWidget(const WidgetFile &file)
{
    endUndo();
    m_fullwidget = file.widget;
    m_name = QString::fromStdString(file.name);
    m_companyname = QString::fromStdString(file.companyname);
    m_hash = QString::fromStdString(file.hash);
    emit changed();
}

bool ConfigState::takeBackup(const SavedValues &v)
{
    const auto restoreText = [](const std::optional<std::string> &value, QString &field) {
        if (value)
            field = QString::fromStdString(*value);
    };
    restoreWork(v);
    // A backup also brings back the device it was made with, unless a board answered on the
    // open link: the screen shows that board, and an upload records it under its own identity.
    const bool boardKept = deviceConnected() && linkOpen() && !deviceid().isEmpty();
    if (!boardKept) {
        LinkedDevice identity = m_deviceLink->identity();
        restoreText(v.ctype, identity.ctype);
        restoreText(v.macaddress, identity.macaddress);
        restoreText(v.deviceid, identity.deviceid);
        restoreText(v.devicekey, identity.devicekey);
        m_deviceLink->setIdentity(identity);
    }
    refreshPinWarnings();
    if (v.onlinemode)
        m_onlinemode = *v.onlinemode;
    if (v.selectedBaudRate)
        m_flasher->setSelectedBaudRate(QString::fromStdString(*v.selectedBaudRate));
    restoreText(v.hash, m_hash);

    m_nameEditor = m_name;
    m_companyEditor = m_companyname;
    emit editorsChanged();
    emit changed();
    return boardKept;
}

// --- undo ---------------------------------------------------------------------------------

void ConfigState::undo()
{
    m_undoHistory->undo();
}

void ConfigState::endUndo()
{
    m_undoHistory->end();
}

void ConfigState::endUndoUnlessSameDevice()
{
    const UndoPoint *undo = m_undoHistory->pending();
    if (undo && (undo->ctype != ctype() || undo->macaddress != macaddress() || undo->deviceid != deviceid()
                 || undo->devicekey != devicekey()))
        endUndo();
}

UndoPoint ConfigState::undoPoint()
{
    m_savedWork->flushSave();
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
    point.storedRecord = m_savedWork->storedRecord();
    return point;
}

void ConfigState::restoreUndoPoint(UndoPoint point)
{
    m_data = std::move(point.data);
    m_icon = point.icon;
    m_name = point.name;
    m_companyname = point.companyname;
    m_deviceLink->setIdentity({point.ctype, point.macaddress, point.deviceid, point.devicekey});
    m_onlinemode = point.onlinemode;
    m_flasher->setSelectedBaudRate(point.selectedBaudRate);
    m_hash = point.hash;
    itemsReplaced(); // the pin warnings too, also when the chip came back with the list
    m_savedWork->putBack(point.storedRecord);
    if (point.nameEditor != m_nameEditor || point.companyEditor != m_companyEditor) {
        m_nameEditor = point.nameEditor;
        m_companyEditor = point.companyEditor;
        emit editorsChanged();
    }
}
