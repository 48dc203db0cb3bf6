// The upload: check, generate, send the configuration to the device, register the device
// on the server in online mode, and pair the two answers into one outcome.
#include "upload.h"

#include "digest.h"
#include "errorhandle.h"
#include "httpclient.h"
#include "itemsjson.h"
#include "keysfile.h"
#include "pinanalysis.h"
#include "registrationrequest.h"
#include "save.h"
#include "widget.h"

#include <QPointer>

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

Upload::Upload(PlatformServices services, AppSettings settings, Send send, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_settings(std::move(settings)), m_send(std::move(send))
{
}

Upload::~Upload() = default;

void Upload::start(UploadRequest request)
{
    ItemList items = std::move(request.items);
    m_request = std::move(request);
    const std::string check = errorchck(items);
    if (check != checkmessage::ok) {
        // Nothing went out: an overlay of an earlier upload stays as it is.
        UploadOutcome refused = outcome(UploadOutcome::Stage::checking, UploadOutcome::Result::refusedByCheck);
        refused.reason = QString::fromStdString(check);
        emit finished(refused);
        return;
    }
    // Pin findings are warnings: the technician hears of them, the upload goes on.
    if (const std::size_t findings = analysePins(items, m_request.chip.toStdString()).size())
        emit pinFindings(findings);
    m_loadingShown = true;
    emit loadingShownChanged();
    m_listening = true;

    const Generation generation = createwidget(items, m_request.name.toStdString(), m_request.icon.toStdString());
    if (generation.error)
        return fail(UploadOutcome::Stage::generating, UploadOutcome::Result::generationFailed);
    // The pass wrote "idc" into the items: the cards show it.
    emit generated(items, generation.fullwidget);
    sendConfiguration(generation.fullwidget, generation.deviceConfig);
}

void Upload::sendConfiguration(const Json &fullwidget, const std::vector<std::string> &deviceConfig)
{
    if (fullwidget.empty())
        return fail(UploadOutcome::Stage::generating, UploadOutcome::Result::generationFailed);
    if (!m_request.deviceConnected)
        return fail(UploadOutcome::Stage::sending, UploadOutcome::Result::deviceNotConnected);
    if (m_request.online && (m_request.serverKey.isEmpty() || m_request.password.isEmpty()))
        return fail(UploadOutcome::Stage::sending, UploadOutcome::Result::noCredentials);
    m_sentWidget = compactJson(fullwidget);
    m_sentConfig = compactJson(Json(deviceConfig));
    const std::string hash = generateHash(m_sentWidget);
    m_hash = QString::fromStdString(hash);
    emit sending(m_hash);
    // The flags pair the two answers of this upload: answers left over from an earlier
    // one (a refused registration leaves the device's answer standing) must not complete it.
    m_configDone = false;
    m_serverRegistered = false;
    m_requestPending = false;
    m_waitAbandoned = false;
    if (m_send)
        m_send(QString::fromStdString(uploadMessage(hash, deviceConfig)));
    emit answersChanged();
    if (!m_request.online)
        return; // the device's "configdone" completes the upload
    registerOnServer();
}

void Upload::registerOnServer()
{
    // Never the default host in place of the one the user chose: the token, password and
    // device key go only where the user sent them.
    if (!isValidServerText(m_request.server.toStdString()))
        return serverFailed(UploadOutcome::Result::serverSettingUnusable, m_request.server);
    const auto url = registration::url(m_request.server, m_settings.registrationHost);
    const auto headers = registration::headers(m_request.serverKey, m_request.password);
    if (!m_services.http || !url || !headers)
        return serverFailed(UploadOutcome::Result::serverUnreachable, {});
    HttpClient::Request request;
    request.url = *url;
    request.headers = *headers;
    request.body = registration::formBody({m_settings.api, m_request.devicekey, m_request.name, m_hash,
                                           QString::fromStdString(m_sentWidget)});
    request.timeoutSeconds = m_settings.requestTimeoutSeconds;
    request.extraCaFile = m_settings.caFile;
    QPointer<Upload> self(this);
    m_requestPending = true;
    m_services.http->post(request, [self](const HttpClient::Result &result) {
        if (!self)
            return;
        self->m_requestPending = false;
        if (result.answer)
            self->serverAnswered(result.answer->status, result.answer->body);
        else
            self->serverFailed(UploadOutcome::Result::serverUnreachable, result.error);
    });
}

void Upload::serverAnswered(int status, const QByteArray &body)
{
    emit widgetHandedOver();
    if (status != 204) {
        // A refusal: the overlay waits for the device, whose answer still records it.
        UploadOutcome refused = outcome(UploadOutcome::Stage::registering, UploadOutcome::Result::serverRefused);
        refused.reason = QString::fromUtf8(body).trimmed();
        refused.status = status;
        emit finished(refused);
        emit answersChanged();
        return;
    }
    m_serverRegistered = true;
    // The request was still out when the user stopped waiting (it is answered only once).
    if (m_waitAbandoned)
        emit lateAnswer(UploadOutcome::Answer::server);
    if (m_configDone) {
        closeLoadingOverlay();
        recordUploadedDevice();
        complete(UploadOutcome::Answer::server);
    }
    emit answersChanged();
}

void Upload::serverFailed(UploadOutcome::Result result, const QString &reason)
{
    emit widgetHandedOver();
    fail(UploadOutcome::Stage::registering, result, reason);
    emit answersChanged();
}

void Upload::fail(UploadOutcome::Stage stage, UploadOutcome::Result result, const QString &reason)
{
    closeLoadingOverlay();
    UploadOutcome failed = outcome(stage, result);
    failed.reason = reason;
    emit finished(failed);
}

UploadOutcome Upload::outcome(UploadOutcome::Stage stage, UploadOutcome::Result result) const
{
    UploadOutcome made;
    made.stage = stage;
    made.result = result;
    made.online = m_request.online;
    made.afterWaitStopped = m_waitAbandoned;
    made.deviceConfirmed = m_configDone;
    made.hash = stage >= UploadOutcome::Stage::registering ? m_hash : QString();
    return made;
}

// The second of the two answers came: the pair is cleared for the next upload.
void Upload::complete(UploadOutcome::Answer by)
{
    UploadOutcome done = outcome(UploadOutcome::Stage::done, UploadOutcome::Result::completed);
    done.completedBy = by;
    emit finished(done);
    m_waitAbandoned = false;
    m_configDone = false;
    m_serverRegistered = false;
}

// Runs for every "configdone" the device sends once an upload has gone out.
void Upload::deviceConfigDone()
{
    if (!m_listening)
        return;
    closeLoadingOverlay();
    recordUploadedDevice();
    // The notice of the stopped wait said the device had not confirmed yet: now it has.
    if (m_waitAbandoned && !m_configDone)
        emit lateAnswer(UploadOutcome::Answer::device);
    m_configDone = true;
    if (!m_request.online || m_serverRegistered)
        complete(UploadOutcome::Answer::device);
    emit answersChanged();
}

void Upload::closeLoadingOverlay()
{
    if (!m_loadingShown)
        return;
    m_loadingShown = false;
    emit loadingShownChanged();
}

Upload::StillAwaited Upload::cancelWait()
{
    if (!m_loadingShown)
        return {};
    closeLoadingOverlay();
    const StillAwaited awaited{!m_configDone, m_requestPending};
    m_waitAbandoned = awaited.device || awaited.server;
    return awaited;
}

void Upload::forgetAnswers()
{
    m_configDone = false;
    m_serverRegistered = false;
    m_waitAbandoned = false;
}
