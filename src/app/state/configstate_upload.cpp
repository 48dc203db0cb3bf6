// The Upload button and what the screen shows of an upload: the work goes to the upload
// part, and its outcome comes back as the completion or error dialog and the notices.
#include "atomicfile.h"
#include "configstate.h"
#include "deviceregistry.h"
#include "porttexts.h"
#include "uploadtexts.h"

#include <QPointer>

namespace {

QString completionText(const UploadOutcome &outcome)
{
    if (!outcome.online)
        return uploadtext::configDone;
    // Online the text names the answer that came second.
    return outcome.completedBy == UploadOutcome::Answer::server ? uploadtext::uploadingDone
                                                                : uploadtext::configAndWidgetDone;
}

QString errorText(const UploadOutcome &outcome)
{
    using Result = UploadOutcome::Result;
    switch (outcome.result) {
    case Result::refusedByCheck:
        return outcome.reason;
    case Result::generationFailed:
        return uploadtext::createWidgetFailed;
    case Result::deviceNotConnected:
        return uploadtext::deviceNotConnected;
    case Result::noCredentials:
        return uploadtext::noServerCredentials;
    case Result::serverRefused:
        return outcome.reason.isEmpty() ? uploadtext::serverRefusedWithStatus(outcome.status) : outcome.reason;
    case Result::serverSettingUnusable:
    case Result::serverUnreachable:
    case Result::completed:
        break;
    }
    return uploadtext::registerFailed;
}

} // namespace

Upload *ConfigState::makeUpload()
{
    auto *upload = new Upload(m_services, m_settings, [this](const QString &text) { send(text); }, this);
    connect(upload, &Upload::loadingShownChanged, this, &ConfigState::loadingShownChanged);
    connect(upload, &Upload::finished, this, &ConfigState::showUploadOutcome);
    connect(upload, &Upload::pinFindings, this,
            [this](std::size_t findings) { emit notice(uploadtext::pinFindingsNotice(findings)); });
    connect(upload, &Upload::generated, this, [this](const ItemList &items, const nlohmann::ordered_json &widget) {
        m_data = items;
        endUndo();
        m_fullwidget = widget;
        itemsReplaced();
        emit changed();
    });
    connect(upload, &Upload::sending, this, [this](const QString &hash) { m_hash = hash; });
    connect(upload, &Upload::widgetHandedOver, this, [this] { m_fullwidget = nlohmann::ordered_json::object(); });
    connect(upload, &Upload::lateAnswer, this, [this](UploadOutcome::Answer answer) {
        emit notice(answer == UploadOutcome::Answer::device ? uploadtext::deviceConfirmedLate
                                                            : uploadtext::serverRegisteredLate);
    });
    connect(upload, &Upload::deviceRecorded, this, &ConfigState::deviceRecorded);
    connect(upload, &Upload::deviceNotRecorded, this,
            [this](Upload::NotRecorded why, const QString &path, const QString &error) {
                const bool noId = why == Upload::NotRecorded::noDeviceId;
                emit notice(noId ? uploadtext::noDeviceIdNotice : writeFailedNotice(path, error));
                emit deviceNotRecorded(noId ? uploadtext::noDeviceId : error);
            });
    connect(upload, &Upload::registryMovedAside, this,
            [this](const QString &path) { emit notice(registryMovedAsideNotice(path)); });
    connect(upload, &Upload::recordingSettled, this, &ConfigState::recordingSettled);
    connect(upload, &Upload::sharedRegistryWaiting, this, &ConfigState::sharedRegistryWaiting);
    connect(upload, &Upload::sharedRegistryUnreachable, this, &ConfigState::sharedRegistryUnreachable);
    connect(upload, &Upload::sharedRegistryRefused, this, [this](const QString &text) {
        emit notice(text);
        emit sharedRegistryRefused(text);
    });
    connect(upload, &Upload::sharedRegistryUnchanged, this, &ConfigState::notice);
    connect(upload, &Upload::sharedRegistryIdle, this, &ConfigState::sharedRegistryIdle);
    return upload;
}

void ConfigState::upload()
{
    // The flasher had the port: the device (perhaps with new firmware) must answer on a new
    // link before anything is sent to it.
    if (portReleasedForFlasher()) {
        if (connectUnlessFlasherHasPort())
            emit notice(porttext::connectingAgainForUpload(selectedPort()));
        return;
    }
    QPointer<Upload> run(m_upload);
    setDeviceCompletion([run] {
        if (run)
            run->deviceConfigDone();
    });
    // The device must have answered on the link that is open now: after Disconnect or a
    // failed Connect the message would go nowhere and the overlay would wait for ever.
    m_upload->start({m_data, ctype(), deviceid(), devicekey(), deviceConnected() && linkOpen(), m_onlinemode,
                     serverKey(), password(), server(), m_name, m_icon});
}

void ConfigState::showUploadOutcome(const UploadOutcome &outcome)
{
    if (outcome.result == UploadOutcome::Result::serverSettingUnusable)
        emit notice(uploadtext::serverSettingUnusable(outcome.reason));
    // After the user stopped waiting, the overlay is gone and the notice said an answer was
    // still to come: the completion dialog would pop up over whatever the user does now, so
    // the late answer's notice says it instead.
    if (!outcome.completed())
        emit errorDialog(errorText(outcome));
    else if (!outcome.afterWaitStopped)
        emit completionDialog(completionText(outcome));
}

void ConfigState::closeLoadingOverlay()
{
    m_upload->closeLoadingOverlay();
}

void ConfigState::cancelUploadWait()
{
    const Upload::StillAwaited awaited = m_upload->cancelWait();
    if (awaited.device)
        emit notice(uploadtext::stoppedWaitingForDevice);
    if (awaited.server)
        emit notice(uploadtext::stoppedWaitingForServer);
}

void ConfigState::saveOrUpdateJson(const QString &id, const QString &hash, const QString &key)
{
    m_upload->record(id, hash, key);
}

SharedRegistryLink *ConfigState::sharedRegistry()
{
    return m_upload->sharedRegistry();
}

void ConfigState::syncSharedRegistry()
{
    m_upload->syncSharedRegistry();
}

bool ConfigState::recordingPending() const
{
    return m_upload->recordingPending();
}

bool ConfigState::sharedRegistryDelivering() const
{
    return m_upload->sharedRegistryDelivering();
}
