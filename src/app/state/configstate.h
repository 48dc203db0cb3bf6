#pragma once
#include "appsettings.h"
#include "commands.h"
#include "devicelink.h"
#include "flasher.h"
#include "configitem.h"
#include "itemlistmodel.h"
#include "platformservices.h"
#include "protocol.h"
#include "savedwork.h"
#include "serialport.h"
#include "undohistory.h"
#include "undopoint.h"
#include "upload.h"
#include "workfiles.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct SavedValues;
class FlashSequence;
class QTimer;
class SharedRegistryLink;

// The state of the main screen: every field of the work and every operation on it.
// The view binds to its properties and calls its operations. Each property tells of its own
// changes: `changed` is the work on screen (names, icon, items, hash, online mode); the link's,
// the flasher's, the upload's and the credentials' fields have signals of their own.
// Operations are grouped by area, each area in its own configstate_<area>.cpp.
class ConfigState : public QObject
{
    Q_OBJECT

    Q_PROPERTY(bool loadingShown READ loadingShown NOTIFY loadingShownChanged)
    Q_PROPERTY(bool onlinemode READ onlinemode NOTIFY changed)
    Q_PROPERTY(QString ctype READ ctype NOTIFY linkIdentityChanged)
    Q_PROPERTY(QString macaddress READ macaddress NOTIFY linkIdentityChanged)
    Q_PROPERTY(QString deviceid READ deviceid NOTIFY linkIdentityChanged)
    Q_PROPERTY(QString nameEditor READ nameEditor NOTIFY editorsChanged)
    Q_PROPERTY(QString companyEditor READ companyEditor NOTIFY editorsChanged)
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    // The item list for the view: told of every change row by row.
    Q_PROPERTY(ItemListModel *itemModel READ itemModel CONSTANT)
    Q_PROPERTY(bool deviceConnected READ deviceConnected NOTIFY linkIdentityChanged)
    // The drop-down's entries: {"path": the port name, "label": the name and its adapter,
    // "adapter": what is known of the adapter, "" when nothing}.
    Q_PROPERTY(QVariantList portChoices READ portChoices NOTIFY linkPortsChanged)
    Q_PROPERTY(bool portOpen READ portOpen NOTIFY linkPortStateChanged)
    Q_PROPERTY(QString selectedPort READ selectedPort NOTIFY linkPortStateChanged)
    Q_PROPERTY(QString portStatus READ portStatus NOTIFY linkPortStateChanged)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(bool eraseFlash READ eraseFlash NOTIFY flasherOptionsChanged)
    Q_PROPERTY(QString selectedBaudRate READ selectedBaudRate NOTIFY flasherOptionsChanged)
    Q_PROPERTY(bool kindPanelShown READ kindPanelShown NOTIFY kindPanelShownChanged)
    Q_PROPERTY(QString serverKeyMasked READ serverKeyMasked NOTIFY credentialsChanged)
    Q_PROPERTY(QString server READ server NOTIFY credentialsChanged)
    Q_PROPERTY(QString hash READ hash NOTIFY changed)
    // The first frame is drawn and the port list and credential store are started.
    Q_PROPERTY(bool linksStarted READ linksStarted NOTIFY linksStartedChanged)
    // A port that appears is connected to at once (a drawer option, remembered).
    Q_PROPERTY(bool autoConnectNewDevices READ autoConnectNewDevices NOTIFY autoConnectChanged)
    // The last destructive action (Clean, a removal, a loaded file over a list, an imported
    // backup) that Undo can take back, 0 when there is none. Each action gets a new number.
    Q_PROPERTY(int undoId READ undoId NOTIFY undoChanged)
    // The parts that keep the work in files, between runs and for Undo; the work is this object's.
    Q_PROPERTY(WorkFiles *files READ files CONSTANT)
    Q_PROPERTY(SavedWork *savedWork READ savedWork CONSTANT)
    Q_PROPERTY(UndoHistory *undoHistory READ undoHistory CONSTANT)
    // The upload with its answers and recording (the Upload button is upload()).
    Q_PROPERTY(Upload *uploadRun READ uploadRun CONSTANT)
    // The device link and the flasher of the main screen.
    Q_PROPERTY(DeviceLink *link READ link CONSTANT)
    Q_PROPERTY(Flasher *flasher READ flasher CONSTANT)

public:
    explicit ConfigState(PlatformServices services = {}, QObject *parent = nullptr);
    ~ConfigState() override;

    // The instance the program (or a test) created before loading the view, which the view's
    // ConfigState singleton is.
    static void setInstance(ConfigState *state);
    static ConfigState *instance();

    const PlatformServices &services() const { return m_services; }
    // Installation settings, read from the preference store when the state is created.
    const AppSettings &settings() const { return m_settings; }
    DeviceLink *link() const { return m_deviceLink; }
    Flasher *flasher() const { return m_flasher; }

    // --- fields -------------------------------------------------------------------------
    bool loadingShown() const { return m_upload->loadingShown(); }
    bool onlinemode() const { return m_onlinemode; }
    QString ctype() const { return m_deviceLink->ctype(); }
    QString macaddress() const { return m_deviceLink->macaddress(); }
    QString deviceid() const { return m_deviceLink->deviceid(); }
    QString devicekey() const { return m_deviceLink->devicekey(); }
    QString name() const { return m_name; }
    QString companyname() const { return m_companyname; }
    QString nameEditor() const { return m_nameEditor; }
    QString companyEditor() const { return m_companyEditor; }
    const ItemList &data() const { return m_data; }
    QVariantList items() const;
    ItemListModel *itemModel() const { return m_itemModel; }
    bool configDone() const { return m_upload->configDone(); }
    bool serverRegistered() const { return m_upload->serverRegistered(); }
    // A completed device waits for the registry (another program holds it), or for its
    // shared registry record to be kept in the outbox (never for the server).
    bool recordingPending() const;
    // The shared registry's link still keeps or sends records (sharedRegistryIdle() once not).
    bool sharedRegistryDelivering() const;
    // The line's shared registry (settings/registryUrl); null when none is set. Made on the
    // first use; its signals tell of records waiting in the outbox.
    SharedRegistryLink *sharedRegistry();
    // Sends the records waiting in the outbox to the shared registry, when one is set.
    void syncSharedRegistry();
    bool deviceConnected() const { return m_deviceLink->deviceConnected(); }
    QStringList availablePorts() const { return m_deviceLink->availablePorts(); }
    QVariantList portChoices() const { return m_deviceLink->portChoices(); }
    // Why the last Connect could not open its port (none after a good one).
    PortOpenError portOpenError() const { return m_deviceLink->portOpenError(); }
    bool portOpen() const { return m_deviceLink->portOpen(); }
    QString selectedPort() const { return m_deviceLink->selectedPort(); }
    QString portStatus() const { return m_deviceLink->portStatus(); }
    QString icon() const { return m_icon; }
    bool eraseFlash() const { return m_flasher->eraseFlash(); }
    QString selectedBaudRate() const { return m_flasher->selectedBaudRate(); }
    bool kindPanelShown() const { return m_kindPanelShown; }
    QString serverKey() const { return m_savedWork->serverKey(); }
    QString serverKeyMasked() const { return m_savedWork->serverKeyMasked(); }
    QString password() const { return m_savedWork->password(); }
    QString server() const { return m_savedWork->server(); }
    WorkFiles *files() const { return m_files; }
    SavedWork *savedWork() const { return m_savedWork; }
    UndoHistory *undoHistory() const { return m_undoHistory; }
    QString hash() const { return m_hash; }

    // --- screen state and saved data ----------------------------------------------------
    void initState();
    void dispose();
    // The same start-up in two steps, as the main screen runs it: the saved work at once,
    // since the first frame shows it; the port list and the credential store once `window`
    // has drawn that frame (or after half a second at most), so neither delays it. `window`
    // is the view's window; its frameSwapped signal tells of the frame.
    Q_INVOKABLE void initWork();
    Q_INVOKABLE void initLinksAfterFirstFrame(QObject *window);
    // The port list and the credential store have been started.
    bool linksStarted() const { return m_linksStarted; }

    // --- small screen actions -----------------------------------------------------------
    Q_INVOKABLE void setOnlinemode(bool on);
    Q_INVOKABLE void clean();
    Q_INVOKABLE void toggleKindPanel();
    Q_INVOKABLE void setNameText(const QString &text);
    Q_INVOKABLE void setCompanyText(const QString &text);
    Q_INVOKABLE void setIcon(const QString &icon);
    Q_INVOKABLE void setSelectedBaudRate(const QString &rate);
    Q_INVOKABLE void setEraseFlash(bool erase);

    // --- serial link, device protocol, flasher (configstate_serial.cpp, configstate_flasher.cpp)
    // The work is done by the parts `link` and `flasher`; these forward to them.
    // The flasher's latest output line and its write progress (0 to 100, -1 = none).
    Q_PROPERTY(QString flasherText READ flasherText NOTIFY flasherTextChanged)
    Q_PROPERTY(int flasherProgress READ flasherProgress NOTIFY flasherProgressChanged)
    // A flasher is writing the board: stopping it now would leave the board unusable.
    Q_PROPERTY(bool flasherRunning READ flasherRunning NOTIFY flasherRunningChanged)
    // The flasher writes the board or the device restarts after it: the port is not the
    // program's, and the port choice stays as the reconnect after the restart needs it.
    Q_PROPERTY(bool flasherHasPort READ flasherHasPort NOTIFY flasherRunningChanged)
    // Start-up and clean-up of the device link (run by initState and dispose): list the
    // ports; close the port.
    void initSerial();
    void disposeSerial();
    // Re-reads the port list; an empty list offers one blank entry.
    Q_INVOKABLE void _getPortsAndOpen();
    // The port drop-down: the open port stays open until the next Connect. Refused, with the
    // reason, while the flasher has the port.
    Q_INVOKABLE void choosePort(const QString &name);
    // Connect: opens selectedPort and asks the device for its key three times, 1 s apart.
    void connectPort();
    // The user's Connect, Refresh or Upload without a link: opens the port again unless the
    // flasher has it, and then says why not. True when it connects.
    Q_INVOKABLE bool connectUnlessFlasherHasPort();
    // Disconnect: closes the port; portStatus keeps its text.
    Q_INVOKABLE void closePort();
    // The port of the last Connect is open (portOpen only picks the Connect button).
    bool linkOpen() const;
    // Writes one framed message to the open port; nothing happens without one.
    void send(const QString &text);
    // One key request; refreshPressed (the Refresh button) first clears the MAC and id, or
    // connects again when the port is not held (released for the flasher, failed to open).
    void refresh();
    Q_INVOKABLE void refreshPressed();
    // Every block the port receives comes here.
    void receiveChunk(const QByteArray &block);
    // The reply reassembly state, for diagnostics and tests.
    const RxAssembler &rxState() const;
    // Upload Firmware: releases the port and runs the flasher on selectedPort. Without a
    // flasher, or with one that cannot start, the link stays as it was.
    Q_INVOKABLE void uploadFirmware();
    void command(const QString &port, bool erase, const QString &baudRate);
    // Ends every running flasher of this state now (the program is being interrupted);
    // flasherFinished follows once each has ended.
    void endFlashers();
    // The flash-restart-reconnect of Upload Firmware.
    FlashSequence *flashSequence() const { return m_flashSequence; }
    QString flasherText() const;
    int flasherProgress() const;
    bool flasherRunning() const;
    bool flasherHasPort() const;
    // A key reply was taken (after the fields were set).
    Q_SIGNAL void keyReplyTaken();
    // The open port went away by itself (cable pulled, adapter removed): the system's reason.
    // Told before anything else the loss brings.
    Q_SIGNAL void linkClosed(const QString &reason);
    // A flasher run ended; `started` is false when there was none to run.
    Q_SIGNAL void flasherFinished(bool started);
    // (end serial)

    // --- saved work and credentials (the savedWork part; these forward to it) ---------
    // Restores the credentials and the saved work; run once by initState.
    void _loadPreferences();
    // The saved work alone (icon, names, item list).
    void loadSavedWork();
    // Writes the saved work under "dataseved"; a failed write leaves the previous record
    // and raises a notice.
    void saveincahe();
    // Backup of the saved work (the files part).
    Q_INVOKABLE void _exportCache();
    Q_INVOKABLE void _importCache();
    // Keys file with the server token, password and host (the files part).
    Q_INVOKABLE void _pickFilekeys();
    // The server token, password and host for this state's uploads, kept in memory only
    // (a station's passes take them from the one place they were loaded).
    void useCredentials(const QString &serverKey, const QString &password, const QString &server);
    // (end saved)

    // --- items: adding, pin editor, presentation, removal (configstate_items.cpp) -----
    // Every operation on an item saves at once; an index outside the list does nothing.
    Q_INVOKABLE void callback(const QString &addRequestJson);
    Q_INVOKABLE void Callback(const QString &hex, int index);
    Q_INVOKABLE void removeItem(int index);
    void changetimerremove(int index);
    Q_INVOKABLE void setItemIcon(int index, const QString &icon);
    Q_INVOKABLE void setItemName(int index, const QString &name);
    Q_INVOKABLE void applyAnalogSettings(int index, const QString &name, const QString &min,
                                         const QString &max, int mode);
    Q_INVOKABLE void applySensorSettings(int index, const QString &name, const QString &min,
                                         const QString &max, const QString &unit,
                                         const QString &step, const QString &vari);
    // The pin findings of the list on the chip `ctype`, per item: the reasons that involve it.
    // (end items)

    // --- upload and registration (configstate_upload.cpp) -----------------------------
    Upload *uploadRun() const { return m_upload; }
    // The Upload button: checks the list, generates, sends to the device, registers online.
    Q_INVOKABLE void upload();
    // Takes the loading overlay off the screen (the view follows loadingShown).
    void closeLoadingOverlay();
    // The user ended the wait (Cancel, Escape): the overlay goes and a notice names each
    // answer still to come. Flags stay, so a late answer still completes the upload, and
    // says so in a notice rather than in the completion dialog.
    Q_INVOKABLE void cancelUploadWait();
    // Records the device in "data.json" in the working directory; reports nothing.
    void saveOrUpdateJson(const QString &id, const QString &hash, const QString &key);
    // The app widget description of the last generation or loaded widget file ({} = none).
    const nlohmann::ordered_json &fullwidget() const { return m_fullwidget; }
    // (end upload)

    // --- files: configuration, widget, backup, keys (the files part; these forward to it)
    // The five file actions of the top bar; each opens its dialog and reports as notices.
    Q_INVOKABLE void saveZozFile();
    Q_INVOKABLE void _pickFile();
    Q_INVOKABLE void _savewidget();
    Q_INVOKABLE void _loadWidget();
    Q_INVOKABLE void _saveBoth();
    // Replaces the item list without saving it, as loading a configuration file does.
    void replaceItems(ItemList items);
    // (end files)

    // --- main screen (configstate_mainscreen.cpp) --------------------------------------
    // The light look at the ports (every 2 s while the drawer is open or new devices are
    // connected automatically): re-reads the names and redraws only when they changed; the
    // chosen port stays as it is unless a new device is connected.
    Q_INVOKABLE void recheckPorts();
    // "Connect new devices automatically": off by default, kept in the preference store.
    // Ports listed when it is switched on are not new.
    bool autoConnectNewDevices() const { return m_deviceLink->autoConnectNewDevices(); }
    Q_INVOKABLE void setAutoConnectNewDevices(bool on);
    // (end main screen)

    // --- the production line beside the main screen (configstate_line.cpp) ------------
    // A batch of the production line runs with the current list: every operation that would
    // change the list refuses with a notice until the batch ends.
    bool listLocked() const { return m_listLocked; }
    void setListLocked(bool locked);
    // The production line takes the ports that appear: the main screen does not connect to
    // them on its own meanwhile (nor names each in a notice).
    void setNewPortsTakenElsewhere(bool taken) { m_deviceLink->setNewPortsTakenElsewhere(taken); }
    // A flasher of the production line writes a board: closing the window asks first, as it
    // does for the main screen's own flasher.
    Q_PROPERTY(bool lineFlashing READ lineFlashing NOTIFY lineFlashingChanged)
    bool lineFlashing() const { return m_lineFlashing; }
    void setLineFlashing(bool flashing);
    // The ports the main screen holds now: its open link, and the port its flasher writes
    // until the device has restarted.
    QStringList portsInUse() const;
    // What is known of a listed port's adapter ("" when nothing), and whether it is one that
    // boards carry.
    QString portDescription(const QString &port) const { return m_deviceLink->portDescription(port); }
    bool portOnBoardAdapter(const QString &port) const { return m_deviceLink->portOnBoardAdapter(port); }
    // A recipe loaded in the production line: its list, names and icon take the screen's
    // place and are saved; a list replaced can be taken back with Undo, as a loaded
    // configuration file's. False (after the notice) while a batch runs.
    bool takeRecipeWork(ItemList items, const QString &name, const QString &company, const QString &icon,
                        const QString &fileName);
    // (end production line)

    // --- undo (the undoHistory part; these forward to it) --------------------------------
    int undoId() const { return m_undoHistory->undoId(); }
    // Brings back the list, the device details and the saved record the last destructive
    // action replaced; nothing happens once a later change has ended its undo.
    Q_INVOKABLE void undo();
    // (end undo)

signals:
    // The work on screen changed: the names, the icon, the item list as a whole, the hash or
    // the online mode. Nothing else redraws on it.
    void changed();
    // The fields of the parts, relayed for the properties that forward to them.
    void linkIdentityChanged();
    void linkPortsChanged();
    void linkPortStateChanged();
    void autoConnectChanged();
    void flasherTextChanged();
    void flasherProgressChanged();
    // The flasher started or ended a run, or the device restarted after one.
    void flasherRunningChanged();
    void flasherOptionsChanged();
    void loadingShownChanged();
    void credentialsChanged();
    // The screen's own fields.
    void kindPanelShownChanged();
    void linksStartedChanged();
    void lineFlashingChanged();
    // The Device Name and Company Name fields take new text (load, import).
    void editorsChanged();
    // Completion dialog (green title), error dialog (red title), bottom notice.
    void completionDialog(const QString &text);
    void errorDialog(const QString &text);
    void notice(const QString &text);
    // A completed device was written to "data.json" (an open history reads it again).
    void deviceRecorded();
    // A completed device could not be written to "data.json" (the notice says so too).
    void deviceNotRecorded(const QString &error);
    // No completed device waits for the registry (nor the shared registry) any more.
    void recordingSettled();
    // Records wait in the outbox for the shared registry: how many (0 once all went).
    void sharedRegistryWaiting(int waiting);
    // A record could not reach the shared registry (it waits in the outbox): why.
    void sharedRegistryUnreachable(const QString &error);
    // The shared registry refused records, set aside beside the outbox: the notice says so.
    void sharedRegistryRefused(const QString &notice);
    // Every delivery to the shared registry asked for has finished.
    void sharedRegistryIdle();
    // Removes the topmost dialog or overlay (the loading overlay closes this way).
    void closeTopmostDialog();
    // Follows the notice of a destructive action: that notice offers "Undo" for `undoId`.
    void undoOffered(int undoId);
    void undoChanged();

private:
    PlatformServices m_services;
    AppSettings m_settings;

    bool m_onlinemode = true;
    QString m_name;
    QString m_companyname = QStringLiteral("RIR Ivara");
    QString m_nameEditor;
    QString m_companyEditor;
    ItemList m_data;
    QString m_icon = QStringLiteral("5");
    bool m_kindPanelShown = false;
    QString m_hash;

    // --- private members by area; each area adds its own below its marker -------------
    // production line: true (after the notice) when the list must not change now.
    bool refuseListChange();
    bool m_listLocked = false;
    bool m_lineFlashing = false;
    // serial:
    // The parts of the device link and the flasher; children of this object.
    DeviceLink *m_deviceLink = nullptr;
    Flasher *m_flasher = nullptr;
    FlashSequence *m_flashSequence = nullptr;
    // Hears the parts: relays their notices and redraws, and follows the link's device.
    void connectParts();
    void connectFlasher();
    // The drawer's open port was given to the flasher and nothing has opened it since.
    bool portReleasedForFlasher() const { return m_deviceLink->portReleased(); }
    // What keeps the link from connecting a new port ("" = nothing): an upload waiting for
    // its answers, a flasher run up to its reconnect, a batch of the line.
    QString linkBusyWith() const;
    // The notice that says why the flasher has the port ("" when it has not).
    QString flasherHasPortNotice() const;
    // The reply named another chip: the risky pins are the chip's, and the user is told of
    // items on pins the chip lacks.
    void chipChanged(const QString &before);
    // The link went away while an upload waited: its overlay goes.
    void linkDisconnected();
    // The parts, each given what it needs of the work (configstate_parts.cpp).
    void makeParts();
    // saved: the work as the record keeps it, and a restored record's icon, names and list.
    SavedRecord savedRecord() const;
    void restoreWork(const SavedValues &values);
    // A stored record was put on screen: the editors take its names when it was whole.
    void savedWorkLoaded(bool whole);
    SavedWork *m_savedWork = nullptr;
    // screen:
    bool m_linksStarted = false;
    // items:
    ConfigItem *itemAt(int index);
    // Saves and redraws the item at `index` alone.
    void itemChanged(int index);
    // Hands a whole new list to the view (load, restore, Clean, generation's "idc").
    void itemsReplaced();
    ItemListModel *m_itemModel = nullptr;
    // One item's pins can put a warning on another item's card, so the warnings are worked
    // out over the whole list after every change of the list or the chip; the item model
    // redraws only the cards whose warnings differ.
    void refreshPinWarnings();
    // upload:
    Upload *makeUpload();
    void showUploadOutcome(const UploadOutcome &outcome);
    nlohmann::ordered_json m_fullwidget = nlohmann::ordered_json::object();
    Upload *m_upload = nullptr;
    // files:
    FileWork fileWork() const;
    // The file variant of the description from the current items; it replaces fullwidget and
    // hash (and writes "idc" into the items). False when the items cannot be described.
    bool makeFileWidget();
    void takeWidget(const WidgetFile &file);
    // An imported backup's work on screen; true when the connected board kept its own details.
    bool takeBackup(const SavedValues &values);
    WorkFiles *m_files = nullptr;
    // undo:
    // The state a destructive action is about to replace; a details save still waiting is
    // written first, so the record kept is the one that matches the screen.
    UndoPoint undoPoint();
    void restoreUndoPoint(UndoPoint point);
    // A change of the list or of the details ends the undo of the action before it.
    void endUndo();
    // A key reply that contradicts the device details Undo would bring back ends the undo.
    void endUndoUnlessSameDevice();
    UndoHistory *m_undoHistory = nullptr;
};
