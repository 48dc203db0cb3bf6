#pragma once
#include "appsettings.h"
#include "configitem.h"
#include "platformservices.h"

#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <string>

class RegistryRecorder;
class SharedRegistryLink;

// What an upload starts from: the work as it is now, the device the open link answered for,
// and the credentials of the registration.
struct UploadRequest {
    ItemList items;
    QString chip;
    QString deviceid;
    QString devicekey;
    // A device answered on the link that is open now: otherwise the configuration would go
    // nowhere and the wait would never end.
    bool deviceConnected = false;
    bool online = true;
    QString serverKey;
    QString password;
    QString server;
    QString name;
    QString icon;
};

// How an upload ended. A failure of the registration leaves the device's answer awaited:
// it still records the device (deviceConfirmed says whether it came already).
struct UploadOutcome {
    Q_GADGET

public:
    // Where the upload was when it ended.
    enum class Stage { checking, generating, sending, registering, done };
    enum class Result {
        completed,
        refusedByCheck,         // reason: the check's finding
        generationFailed,
        deviceNotConnected,
        noCredentials,
        serverSettingUnusable,  // reason: the server setting that is no host
        serverRefused,          // reason: the server's own words (may be empty); status
        serverUnreachable,      // reason: why there was no answer
    };
    // The answer that completed the pair.
    enum class Answer { none, device, server };
    Q_ENUM(Stage)
    Q_ENUM(Result)
    Q_ENUM(Answer)

    Stage stage = Stage::checking;
    Result result = Result::completed;
    QString reason;
    int status = 0;
    bool online = true;
    Answer completedBy = Answer::none;
    // The user had stopped waiting: the late answer was told in a notice of its own.
    bool afterWaitStopped = false;
    bool deviceConfirmed = false;
    // The hash of the configuration sent ("" when none went out).
    QString hash;

    bool completed() const { return result == Result::completed; }
};

// One upload at a time: checks the list, generates, sends the configuration to the device,
// registers it on the server in online mode and pairs the two answers into one outcome.
// The device is reached through `Send`; whoever owns the link calls deviceConfigDone() for
// every "configdone" it receives. A completed device is recorded in "data.json" and in the
// line's shared registry.
class Upload : public QObject
{
    Q_OBJECT

    Q_PROPERTY(bool loadingShown READ loadingShown NOTIFY loadingShownChanged)

public:
    // Writes one message to the device on the open link.
    using Send = std::function<void(const QString &text)>;

    Upload(PlatformServices services, AppSettings settings, Send send, QObject *parent = nullptr);
    ~Upload() override;

    // Ends synchronously with finished() when the upload cannot go out; otherwise the
    // answers end it.
    void start(UploadRequest request);
    // The device confirmed a configuration. Ignored until an upload has passed its check.
    void deviceConfigDone();

    bool loadingShown() const { return m_loadingShown; }
    bool configDone() const { return m_configDone; }
    bool serverRegistered() const { return m_serverRegistered; }
    // The registration request has not been answered yet.
    bool requestPending() const { return m_requestPending; }
    // Takes the loading overlay away; the answers are still awaited.
    void closeLoadingOverlay();
    // The user ended the wait: which answers were still to come. They still complete the
    // upload, told as late answers.
    struct StillAwaited {
        bool device = false;
        bool server = false;
    };
    StillAwaited cancelWait();
    // A new link: answers of an earlier upload are not this one's.
    void forgetAnswers();

    // --- recording (upload_records.cpp) ------------------------------------------------
    // Records a device in "data.json" in the working directory and, when one is set, in the
    // shared registry with the configuration and widget of the last upload sent.
    void record(const QString &id, const QString &hash, const QString &key);
    // The line's shared registry (settings/registryUrl); null when none is set. Made on the
    // first use.
    SharedRegistryLink *sharedRegistry();
    void syncSharedRegistry();
    // A completed device waits for the registry, or for its shared record to be kept.
    bool recordingPending() const;
    bool sharedRegistryDelivering() const;
    // The window closes: recordings still waiting get `milliseconds` to land.
    void finishRecordingBeforeClosing(int milliseconds);

    enum class NotRecorded { noDeviceId, writeFailed };
    Q_ENUM(NotRecorded)

signals:
    void loadingShownChanged();
    // configDone or serverRegistered took a new value (or the pair was cleared).
    void answersChanged();
    // The list passed the check; the pin analysis found this many things (the upload goes on).
    void pinFindings(std::size_t count);
    // Generation wrote "idc" into the items: the work takes them, with the widget description.
    void generated(const ItemList &items, const nlohmann::ordered_json &fullwidget);
    // The configuration with this hash goes to the device now.
    void sending(const QString &hash);
    // The server took or refused the widget description: the work keeps none.
    void widgetHandedOver();
    // An answer came after the user stopped waiting for it.
    void lateAnswer(UploadOutcome::Answer answer);
    void finished(const UploadOutcome &outcome);

    void deviceRecorded();
    // `path` is the registry file; `error` is empty for noDeviceId.
    void deviceNotRecorded(Upload::NotRecorded why, const QString &path, const QString &error);
    void registryMovedAside(const QString &path);
    void recordingSettled();
    void sharedRegistryWaiting(int waiting);
    void sharedRegistryUnreachable(const QString &error);
    // The shared registry's own texts: the refusal, or a record it already held.
    void sharedRegistryRefused(const QString &notice);
    void sharedRegistryUnchanged(const QString &notice);
    void sharedRegistryIdle();

private:
    void sendConfiguration(const nlohmann::ordered_json &fullwidget, const std::vector<std::string> &deviceConfig);
    void registerOnServer();
    void serverAnswered(int status, const QByteArray &body);
    void serverFailed(UploadOutcome::Result result, const QString &reason);
    void complete(UploadOutcome::Answer by);
    void fail(UploadOutcome::Stage stage, UploadOutcome::Result result, const QString &reason = {});
    UploadOutcome outcome(UploadOutcome::Stage stage, UploadOutcome::Result result) const;
    void recordUploadedDevice();
    RegistryRecorder *registryRecorder();
    void settleIfIdle();

    PlatformServices m_services;
    AppSettings m_settings;
    Send m_send;
    UploadRequest m_request;
    bool m_loadingShown = false;
    bool m_configDone = false;
    bool m_serverRegistered = false;
    bool m_requestPending = false;
    // The user stopped waiting for an answer of the current upload that may still come.
    bool m_waitAbandoned = false;
    // An upload passed its check: from then on a "configdone" is an answer to it.
    bool m_listening = false;
    QString m_hash;
    // The exact texts as the shared registry keeps them: the device configuration sent to
    // the board and the compact widget description.
    std::string m_sentConfig;
    std::string m_sentWidget;
    RegistryRecorder *m_registryRecorder = nullptr;
    SharedRegistryLink *m_sharedRegistry = nullptr;
};
