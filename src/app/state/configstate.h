#pragma once
#include "appsettings.h"
#include "commands.h"
#include "devicelink.h"
#include "flasher.h"
#include "configitem.h"
#include "itemlistmodel.h"
#include "platformservices.h"
#include "protocol.h"
#include "serialport.h"
#include "undopoint.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct SavedValues;
class FlashSequence;
class QQmlEngine;
class QJSEngine;
class QTimer;
class RegistryRecorder;
class SharedRegistryLink;
class QQuickWindow;

// The state of the main screen: every field of the work and every operation on it.
// The view binds to its properties and calls its operations; `changed` is the redraw.
// Operations are grouped by area, each area in its own configstate_<area>.cpp.
class ConfigState : public QObject
{
    Q_OBJECT

    Q_PROPERTY(bool loadingShown READ loadingShown NOTIFY changed)
    Q_PROPERTY(bool onlinemode READ onlinemode NOTIFY changed)
    Q_PROPERTY(QString ctype READ ctype NOTIFY linkFieldsChanged)
    Q_PROPERTY(QString macaddress READ macaddress NOTIFY linkFieldsChanged)
    Q_PROPERTY(QString deviceid READ deviceid NOTIFY linkFieldsChanged)
    Q_PROPERTY(QString devicekey READ devicekey NOTIFY linkFieldsChanged)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString companyname READ companyname NOTIFY changed)
    Q_PROPERTY(QString nameEditor READ nameEditor NOTIFY editorsChanged)
    Q_PROPERTY(QString companyEditor READ companyEditor NOTIFY editorsChanged)
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    // The item list for the view: told of every change row by row.
    Q_PROPERTY(ItemListModel *itemModel READ itemModel CONSTANT)
    Q_PROPERTY(bool configDone READ configDone NOTIFY changed)
    Q_PROPERTY(bool serverRegistered READ serverRegistered NOTIFY changed)
    Q_PROPERTY(bool deviceConnected READ deviceConnected NOTIFY linkFieldsChanged)
    Q_PROPERTY(QStringList availablePorts READ availablePorts NOTIFY linkFieldsChanged)
    // The drop-down's entries: {"path": the port name, "label": the name and its adapter}.
    Q_PROPERTY(QVariantList portChoices READ portChoices NOTIFY linkFieldsChanged)
    Q_PROPERTY(bool portOpen READ portOpen NOTIFY linkFieldsChanged)
    Q_PROPERTY(QString selectedPort READ selectedPort NOTIFY linkFieldsChanged)
    Q_PROPERTY(QString portStatus READ portStatus NOTIFY linkFieldsChanged)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    // The drop-down finds its entry again on each redraw (its list comes after the first look).
    Q_PROPERTY(bool eraseFlash READ eraseFlash NOTIFY changed)
    Q_PROPERTY(QString selectedBaudRate READ selectedBaudRate NOTIFY changed)
    Q_PROPERTY(bool kindPanelShown READ kindPanelShown NOTIFY changed)
    Q_PROPERTY(QString serverKeyMasked READ serverKeyMasked NOTIFY changed)
    Q_PROPERTY(QString server READ server NOTIFY changed)
    Q_PROPERTY(QString hash READ hash NOTIFY changed)
    // The first frame is drawn and the port list and credential store are started.
    Q_PROPERTY(bool linksStarted READ linksStarted NOTIFY changed)
    // A port that appears is connected to at once (a drawer option, remembered).
    Q_PROPERTY(bool autoConnectNewDevices READ autoConnectNewDevices NOTIFY linkFieldsChanged)
    // The last destructive action (Clean, a removal, a loaded file over a list, an imported
    // backup) that Undo can take back, 0 when there is none. Each action gets a new number.
    Q_PROPERTY(int undoId READ undoId NOTIFY undoChanged)
    // The device link and the flasher of the main screen.
    Q_PROPERTY(DeviceLink *link READ link CONSTANT)
    Q_PROPERTY(Flasher *flasher READ flasher CONSTANT)

public:
    explicit ConfigState(PlatformServices services = {}, QObject *parent = nullptr);
    ~ConfigState() override;

    // The QML singleton is the instance the program (or a test) created before loading QML.
    static ConfigState *create(QQmlEngine *, QJSEngine *);
    static void setInstance(ConfigState *state);
    static ConfigState *instance();

    const PlatformServices &services() const { return m_services; }
    // Installation settings, read from the preference store when the state is created.
    const AppSettings &settings() const { return m_settings; }
    DeviceLink *link() const { return m_deviceLink; }
    Flasher *flasher() const { return m_flasher; }

    // --- fields -------------------------------------------------------------------------
    bool loadingShown() const { return m_loadingShown; }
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
    bool configDone() const { return m_configDone; }
    bool serverRegistered() const { return m_serverRegistered; }
    // A completed device waits for the registry (another program holds it), or for its
    // shared registry record to be kept in the outbox (never for the server).
    bool recordingPending() const;
    // The shared registry's link still keeps or sends records (sharedRegistryIdle() once not).
    bool sharedRegistryDelivering() const;
    // The line's shared registry (settings/registryUrl); null when none is set. Made on the
    // first use; its signals tell of records waiting in the outbox.
    SharedRegistryLink *sharedRegistry();
    // Sends the records waiting in the outbox to the shared registry, when one is set.
    Q_INVOKABLE void syncSharedRegistry();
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
    QString serverKey() const { return m_serverKey; }
    QString serverKeyMasked() const { return QString(m_serverKey.size(), QChar(0x2022)); }
    QString password() const { return m_password; }
    QString server() const { return m_server; }
    QString hash() const { return m_hash; }

    // --- screen state and saved data ----------------------------------------------------
    Q_INVOKABLE void initState();
    Q_INVOKABLE void dispose();
    // The same start-up in two steps, as the main screen runs it: the saved work at once,
    // since the first frame shows it; the port list and the credential store once `window`
    // has drawn that frame (or after half a second at most), so neither delays it.
    Q_INVOKABLE void initWork();
    Q_INVOKABLE void initLinksAfterFirstFrame(QQuickWindow *window);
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
    Q_PROPERTY(QString flasherText READ flasherText NOTIFY flasherFieldsChanged)
    Q_PROPERTY(int flasherProgress READ flasherProgress NOTIFY flasherFieldsChanged)
    // A flasher is writing the board: stopping it now would leave the board unusable.
    Q_PROPERTY(bool flasherRunning READ flasherRunning NOTIFY flasherFieldsChanged)
    // The flasher writes the board or the device restarts after it: the port is not the
    // program's, and the port choice stays as the reconnect after the restart needs it.
    Q_PROPERTY(bool flasherHasPort READ flasherHasPort NOTIFY flasherFieldsChanged)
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
    Q_INVOKABLE void connectPort();
    // The user's Connect, Refresh or Upload without a link: opens the port again unless the
    // flasher has it, and then says why not. True when it connects.
    Q_INVOKABLE bool connectUnlessFlasherHasPort();
    // Disconnect: closes the port; portStatus keeps its text.
    Q_INVOKABLE void closePort();
    // The port of the last Connect is open (portOpen only picks the Connect button).
    bool linkOpen() const;
    // Writes one framed message to the open port; nothing happens without one.
    Q_INVOKABLE void send(const QString &text);
    // One key request; refreshPressed (the Refresh button) first clears the MAC and id, or
    // connects again when the port is not held (released for the flasher, failed to open).
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void refreshPressed();
    // Every block the port receives comes here.
    void receiveChunk(const QByteArray &block);
    // Called for every "configdone" the device sends (the upload installs it).
    void setDeviceCompletion(std::function<void()> completion);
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

    // --- saved work and credentials (configstate_saved.cpp) ---------------------------
    // Restores the credentials and the saved work; run once by initState.
    void _loadPreferences();
    // The saved work alone (icon, names, item list).
    void loadSavedWork();
    // Writes the saved work under "dataseved"; a failed write leaves the previous record
    // and raises a notice.
    void saveincahe();
    // Backup of the saved work (configstate_backup.cpp).
    Q_INVOKABLE void _exportCache();
    Q_INVOKABLE void _importCache();
    // Keys file with the server token, password and host (configstate_keys.cpp).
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
    // The Upload button: checks the list, generates, sends to the device, registers online.
    Q_INVOKABLE void upload();
    // Takes the loading overlay off the screen (the view follows loadingShown).
    Q_INVOKABLE void closeLoadingOverlay();
    // The user ended the wait (Cancel, Escape): the overlay goes and a notice names each
    // answer still to come. Flags stay, so a late answer still completes the upload, and
    // says so in a notice rather than in the completion dialog.
    Q_INVOKABLE void cancelUploadWait();
    // Records the device in "data.json" in the working directory; reports nothing.
    void saveOrUpdateJson(const QString &id, const QString &hash, const QString &key);
    // The app widget description of the last generation or loaded widget file ({} = none).
    const nlohmann::ordered_json &fullwidget() const { return m_fullwidget; }
    // (end upload)

    // --- files: configuration, widget, backup, keys (configstate_files.cpp) -----------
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
    Q_PROPERTY(bool listLocked READ listLocked NOTIFY changed)
    bool listLocked() const { return m_listLocked; }
    void setListLocked(bool locked);
    // The production line takes the ports that appear: the main screen does not connect to
    // them on its own meanwhile (nor names each in a notice).
    void setNewPortsTakenElsewhere(bool taken) { m_deviceLink->setNewPortsTakenElsewhere(taken); }
    // A flasher of the production line writes a board: closing the window asks first, as it
    // does for the main screen's own flasher.
    Q_PROPERTY(bool lineFlashing READ lineFlashing NOTIFY changed)
    bool lineFlashing() const { return m_lineFlashing; }
    void setLineFlashing(bool flashing);
    // The ports the main screen holds now: its open link, and the port its flasher writes
    // until the device has restarted.
    QStringList portsInUse() const;
    // What is known of a listed port's adapter ("" when nothing), and whether it is one that
    // boards carry.
    QString portDescription(const QString &port) const { return m_deviceLink->portDescription(port); }
    bool portOnBoardAdapter(const QString &port) const { return m_deviceLink->portOnBoardAdapter(port); }
    // (end production line)

    // --- undo (configstate_undo.cpp) ----------------------------------------------------
    int undoId() const { return m_undo ? m_undoId : 0; }
    // Brings back the list, the device details and the saved record the last destructive
    // action replaced; nothing happens once a later change has ended its undo.
    Q_INVOKABLE void undo();
    // (end undo)

signals:
    // The redraw: every operation that changes a shown field ends with it.
    void changed();
    // A field of the device link or of the flasher changed (each also redraws).
    void linkFieldsChanged();
    void flasherFieldsChanged();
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

    bool m_loadingShown = false;
    bool m_onlinemode = true;
    QString m_name;
    QString m_companyname = QStringLiteral("RIR Ivara");
    QString m_nameEditor;
    QString m_companyEditor;
    ItemList m_data;
    bool m_configDone = false;
    bool m_serverRegistered = false;
    QString m_icon = QStringLiteral("5");
    bool m_kindPanelShown = false;
    QString m_serverKey;
    QString m_password;
    QString m_server;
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
    std::function<void()> m_deviceCompletion;
    // saved:
    // Stores the saved-work record; tells the user when the store cannot be written.
    void storeSavedData(const QString &record);
    // Puts a saved record's icon, names and item list (what a restart brings back) on screen.
    void restoreWork(const SavedValues &values);
    std::optional<QString> keepRecordAside(const QString &record);
    void restoreCredentials();
    void moveOldPreferenceCredential(const QString &preferenceKey, const QString &credentialKey);
    void storeCredentials();
    void credentialStoreUnavailable();
    void importBackupFile(const QString &path);
    void loadKeysFile(const QString &path);
    // The credentials in the fields came from a keys file: a late start-up read must not
    // replace them.
    bool m_credentialsFromKeysFile = false;
    bool m_credentialNoticeShown = false;
    // The last save of the work failed: the user has been told and is told again only
    // after a save got through.
    bool m_saveFailing = false;
    // screen: device name, company and icon are saved a moment after their last change.
    void saveDetailsSoon();
    void flushDetailsSave();
    QTimer *m_detailsSave = nullptr;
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
    void deviceregister(const std::vector<std::string> &deviceConfig);
    void deviceConfigDone();
    // Records the uploaded device (its id, hash and key) in "data.json", when it has an id.
    void recordUploadedDevice();
    void registerOnServer();
    void serverAnswered(int status, const QByteArray &body);
    void serverFailed();
    QUrl registrationUrl() const;
    nlohmann::ordered_json m_fullwidget = nlohmann::ordered_json::object();
    // The registration request of the current upload has not been answered yet.
    bool m_requestPending = false;
    // Writes completed devices to the registry, waiting for its lock off the event loop.
    RegistryRecorder *registryRecorder();
    RegistryRecorder *m_registryRecorder = nullptr;
    SharedRegistryLink *m_sharedRegistry = nullptr;
    // The exact texts of the current upload as the shared registry keeps them: the device
    // configuration sent to the board and the compact widget description.
    std::string m_sentConfig;
    std::string m_sentWidget;
    // The user stopped waiting for an answer of the current upload that may still come.
    bool m_waitAbandoned = false;
    // The second of the two answers came: shown, and the pair is cleared.
    void uploadCompleted(const QString &text);
    // files:
    bool writeZozFile(const QString &path);
    bool makeFileWidget();
    bool writeWidgetFile(const QString &path, const QString &name);
    void loadZozFile(const QString &path);
    void loadWidgetFile(const QString &path);
    void saveBothInto(const QString &folder);
    // undo:
    // The state a destructive action is about to replace; a details save still waiting is
    // written first, so the record kept is the one that matches the screen.
    UndoPoint undoPoint();
    // The action is done: Undo brings `point` back until the next change.
    void offerUndo(UndoPoint point, const QString &text);
    // A change of the list or of the details ends the undo of the action before it.
    void endUndo();
    // A key reply that contradicts the device details Undo would bring back ends the undo.
    void endUndoUnlessSameDevice();
    std::optional<UndoPoint> m_undo;
    int m_undoId = 0;
};

// The view's ConfigState singleton: the instance the program or a test created and passed to
// setInstance. The engine builds a default-constructible singleton type itself, so the type is
// registered through this wrapper, whose create() the engine always uses.
struct ConfigStateForeign
{
    Q_GADGET
    QML_FOREIGN(ConfigState)
    QML_NAMED_ELEMENT(ConfigState)
    QML_SINGLETON

public:
    static ConfigState *create(QQmlEngine *engine, QJSEngine *js)
    {
        return ConfigState::create(engine, js);
    }
};
