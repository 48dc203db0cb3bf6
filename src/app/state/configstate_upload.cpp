// The upload: check, generate, send the configuration to the device, register the device
// on the server in online mode, and pair the two answers into one completion.
#include "atomicfile.h"
#include "credentialstore.h"
#include "outboxdelivery.h"
#include "configstate.h"
#include "deviceregistry.h"
#include "digest.h"
#include "errorhandle.h"
#include "httpclient.h"
#include "itemsjson.h"
#include "keysfile.h"
#include "pinanalysis.h"
#include "postgresregistry.h"
#include "porttexts.h"
#include "registrationrequest.h"
#include "registryrecorder.h"
#include "sharedregistryclient.h"
#include "sharedregistrylink.h"
#include "save.h"
#include "uploadtexts.h"
#include "widget.h"

#include <QDir>
#include <QPointer>
#include <QtDebug>

namespace {

using Json = nlohmann::ordered_json;

// The upload message: {"type":"debug","hash":…,"data":[…]} with the device configuration
// embedded as an array, not as a text.
std::string uploadMessage(const std::string &hash, const std::vector<std::string> &deviceConfig)
{
    Json message = Json::object();
    message["type"] = "debug";
    message["hash"] = hash;
    message["data"] = deviceConfig;
    return compactJson(message);
}

} // namespace

void ConfigState::upload()
{
    // The flasher had the port: the device (perhaps with new firmware) must answer on a new
    // link before anything is sent to it.
    if (portReleasedForFlasher()) {
        if (connectUnlessFlasherHasPort())
            emit notice(porttext::connectingAgainForUpload(selectedPort()));
        return;
    }
    const std::string check = errorchck(m_data);
    if (check != checkmessage::ok) {
        emit errorDialog(QString::fromStdString(check));
        return;
    }
    // Pin findings are warnings: the technician hears of them, the upload goes on.
    if (const std::size_t findings = analysePins(m_data, ctype().toStdString()).size())
        emit notice(uploadtext::pinFindingsNotice(findings));
    m_loadingShown = true;
    emit changed();
    QPointer<ConfigState> self(this);
    setDeviceCompletion([self] {
        if (self)
            self->deviceConfigDone();
    });

    const Generation generation = createwidget(m_data, m_name.toStdString(), m_icon.toStdString());
    if (generation.error) {
        closeLoadingOverlay();
        emit errorDialog(uploadtext::createWidgetFailed);
        return;
    }
    // The pass wrote "idc" into the items: the cards show it.
    endUndo();
    m_fullwidget = generation.fullwidget;
    itemsReplaced();
    emit changed();
    deviceregister(generation.deviceConfig);
}

void ConfigState::closeLoadingOverlay()
{
    if (!m_loadingShown)
        return;
    m_loadingShown = false;
    emit changed();
}

void ConfigState::cancelUploadWait()
{
    if (!m_loadingShown)
        return;
    closeLoadingOverlay();
    if (!m_configDone)
        emit notice(uploadtext::stoppedWaitingForDevice);
    if (m_requestPending)
        emit notice(uploadtext::stoppedWaitingForServer);
    m_waitAbandoned = !m_configDone || m_requestPending;
}

void ConfigState::deviceregister(const std::vector<std::string> &deviceConfig)
{
    if (m_fullwidget.empty()) {
        closeLoadingOverlay();
        emit errorDialog(uploadtext::createWidgetFailed);
        return;
    }
    // The device must have answered on the link that is open now: after Disconnect or a
    // failed Connect the message would go nowhere and the overlay would wait for ever.
    if (!deviceConnected() || !linkOpen()) {
        closeLoadingOverlay();
        emit errorDialog(uploadtext::deviceNotConnected);
        return;
    }
    if (m_onlinemode && (m_serverKey.isEmpty() || m_password.isEmpty())) {
        closeLoadingOverlay();
        emit errorDialog(uploadtext::noServerCredentials);
        return;
    }
    m_sentWidget = compactJson(m_fullwidget);
    m_sentConfig = compactJson(Json(deviceConfig));
    const std::string hash = generateHash(m_sentWidget);
    m_hash = QString::fromStdString(hash);
    // The flags pair the two answers of this upload: answers left over from an earlier
    // one (a refused registration leaves the device's answer standing) must not complete it.
    m_configDone = false;
    m_serverRegistered = false;
    m_requestPending = false;
    m_waitAbandoned = false;
    send(QString::fromStdString(uploadMessage(hash, deviceConfig)));
    emit changed();
    if (!m_onlinemode)
        return; // the device's "configdone" completes the upload
    registerOnServer();
}

void ConfigState::registerOnServer()
{
    // Never the default host in place of the one the user chose: the token, password and
    // device key go only where the user sent them.
    if (!isValidServerText(m_server.toStdString())) {
        emit notice(QStringLiteral("The server setting \"%1\" is not a host name or address: "
                                   "load a keys file with a usable \"server\"")
                            .arg(m_server));
        serverFailed();
        return;
    }
    const auto url = registration::url(m_server, m_settings.registrationHost);
    const auto headers = registration::headers(m_serverKey, m_password);
    if (!m_services.http || !url || !headers) {
        serverFailed();
        return;
    }
    HttpClient::Request request;
    request.url = *url;
    request.headers = *headers;
    request.body = registration::formBody({m_settings.api, devicekey(), m_name, m_hash,
                                           QString::fromStdString(compactJson(m_fullwidget))});
    request.timeoutSeconds = m_settings.requestTimeoutSeconds;
    request.extraCaFile = m_settings.caFile;
    QPointer<ConfigState> self(this);
    m_requestPending = true;
    m_services.http->post(request, [self](const HttpClient::Result &result) {
        if (!self)
            return;
        self->m_requestPending = false;
        if (result.answer)
            self->serverAnswered(result.answer->status, result.answer->body);
        else
            self->serverFailed();
    });
}

void ConfigState::serverAnswered(int status, const QByteArray &body)
{
    m_fullwidget = Json::object();
    if (status != 204) {
        // A refusal: the server's own words. The overlay waits for the device.
        const QString text = QString::fromUtf8(body).trimmed();
        emit errorDialog(text.isEmpty() ? QStringLiteral("Server answered with status %1").arg(status) : text);
        emit changed();
        return;
    }
    m_serverRegistered = true;
    // The request was still out when the user stopped waiting (it is answered only once).
    if (m_waitAbandoned)
        emit notice(uploadtext::serverRegisteredLate);
    if (m_configDone) {
        closeLoadingOverlay();
        recordUploadedDevice();
        uploadCompleted(uploadtext::uploadingDone);
    }
    emit changed();
}

// After the user stopped waiting, the overlay is gone and the notice said an answer was
// still to come: the completion dialog would pop up over whatever the user does now, so a
// notice says it instead.
void ConfigState::uploadCompleted(const QString &text)
{
    if (!m_waitAbandoned)
        emit completionDialog(text);
    m_waitAbandoned = false;
    m_configDone = false;
    m_serverRegistered = false;
}

void ConfigState::serverFailed()
{
    m_fullwidget = Json::object();
    closeLoadingOverlay();
    emit errorDialog(uploadtext::registerFailed);
    emit changed();
}

// The registry finds a device by its id: entries without one would overwrite each other's
// hash, so a device whose key gave no id is left out, and the user hears why.
void ConfigState::recordUploadedDevice()
{
    if (m_hash.isEmpty())
        return;
    if (deviceid().isEmpty()) {
        emit notice(uploadtext::noDeviceIdNotice);
        emit deviceNotRecorded(uploadtext::noDeviceId);
        return;
    }
    saveOrUpdateJson(deviceid(), m_hash, devicekey());
}

// Runs for every "configdone" the device sends once an upload has installed it.
void ConfigState::deviceConfigDone()
{
    closeLoadingOverlay();
    recordUploadedDevice();
    // The notice of the stopped wait said the device had not confirmed yet: now it has.
    if (m_waitAbandoned && !m_configDone)
        emit notice(uploadtext::deviceConfirmedLate);
    m_configDone = true;
    if (!m_onlinemode)
        uploadCompleted(uploadtext::configDone);
    else if (m_serverRegistered)
        uploadCompleted(uploadtext::configAndWidgetDone);
    emit changed();
}

// A registry that cannot be read or written is left as it is; the upload does not depend
// on it, but the user is told the device was not recorded, and told where an unreadable
// registry went.
void ConfigState::saveOrUpdateJson(const QString &id, const QString &hash, const QString &key)
{
    const QString uploaded = registryTimeNow();
    std::function<void()> shared;
    // data.json first, as always; the shared registry gets what it recorded.
    if (sharedRegistry()) {
        const SharedRecord record{id.toStdString(), key.toStdString(), hash.toStdString(), uploaded.toStdString(),
                                  m_settings.stationName.toStdString(), m_sentConfig, m_sentWidget};
        QPointer<ConfigState> self(this);
        shared = [self, record] {
            if (self && self->sharedRegistry())
                self->sharedRegistry()->record(record);
        };
    }
    registryRecorder()->record(deviceRegistryPath(), id, hash, key, uploaded, std::move(shared));
}

SharedRegistryLink *ConfigState::sharedRegistry()
{
    if (m_sharedRegistry || m_settings.registryUrl.isEmpty())
        return m_sharedRegistry;
    m_sharedRegistry = new SharedRegistryLink(m_settings.registryUrl, sharedOutboxPath(), this,
                                              [settings = m_settings] { return makeSharedRegistryClient(settings); });
    connect(m_sharedRegistry, &SharedRegistryLink::waitingChanged, this, &ConfigState::sharedRegistryWaiting);
    connect(m_sharedRegistry, &SharedRegistryLink::unreachable, this, [this](const QString &error) {
        qWarning("shared registry: %s", qPrintable(error));
        emit sharedRegistryUnreachable(error);
    });
    connect(m_sharedRegistry, &SharedRegistryLink::movedAside, this,
            [this](const QString &path) { emit notice(registryMovedAsideNotice(path)); });
    connect(m_sharedRegistry, &SharedRegistryLink::refused, this, [this](const QString &text) {
        qWarning("shared registry: %s", qPrintable(text));
        emit notice(text);
        emit sharedRegistryRefused(text);
    });
    connect(m_sharedRegistry, &SharedRegistryLink::unchanged, this, &ConfigState::notice);
    connect(m_sharedRegistry, &SharedRegistryLink::idle, this, &ConfigState::sharedRegistryIdle);
    // Settled once the record is kept in the outbox: a pass never waits on the server.
    connect(m_sharedRegistry, &SharedRegistryLink::settled, this, [this] {
        if (!recordingPending())
            emit recordingSettled();
    });
    // The password comes from the credential store when it holds one; otherwise libpq looks
    // in its own password or service file.
    if (!m_services.credentials) {
        m_sharedRegistry->start(QString());
    } else {
        QPointer<SharedRegistryLink> link(m_sharedRegistry);
        m_services.credentials->read(credentialkeys::registryPassword, [link](const CredentialStore::ReadResult &result) {
            if (link)
                link->start(result.available && result.value ? *result.value : QString());
        });
    }
    return m_sharedRegistry;
}

void ConfigState::syncSharedRegistry()
{
    if (SharedRegistryLink *link = sharedRegistry())
        link->sync();
}

RegistryRecorder *ConfigState::registryRecorder()
{
    if (m_registryRecorder)
        return m_registryRecorder;
    m_registryRecorder = new RegistryRecorder(this);
    connect(m_registryRecorder, &RegistryRecorder::recorded, this, &ConfigState::deviceRecorded);
    connect(m_registryRecorder, &RegistryRecorder::notRecorded, this, [this](const QString &error) {
        const QString path = deviceRegistryPath();
        qWarning("cannot write %s: %s", qPrintable(path), qPrintable(error));
        emit notice(writeFailedNotice(path, error));
        emit deviceNotRecorded(error);
    });
    connect(m_registryRecorder, &RegistryRecorder::movedAside, this,
            [this](const QString &path) { emit notice(registryMovedAsideNotice(path)); });
    connect(m_registryRecorder, &RegistryRecorder::settled, this, [this] {
        if (!recordingPending())
            emit recordingSettled();
    });
    return m_registryRecorder;
}

bool ConfigState::recordingPending() const
{
    return (m_registryRecorder && m_registryRecorder->pending()) || (m_sharedRegistry && m_sharedRegistry->busy());
}

bool ConfigState::sharedRegistryDelivering() const
{
    return m_sharedRegistry && m_sharedRegistry->delivering();
}
