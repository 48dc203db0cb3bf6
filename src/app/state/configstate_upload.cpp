// The Upload button and what the screen shows of an upload: the work goes to the upload
// part, and its outcome comes back as the completion or error dialog and the notices.
#include "configstate.h"
#include "porttexts.h"
#include "uploadreport.h"
#include "uploadtexts.h"

Upload *ConfigState::makeUpload()
{
    auto *upload = new Upload(m_services, m_settings, [this](const QString &text) { send(text); }, this);
    connect(upload, &Upload::loadingShownChanged, this, &ConfigState::loadingShownChanged);
    connect(upload, &Upload::finished, this, &ConfigState::showUploadOutcome);
    uploadreport::forwardNotices(*upload, this, [this](const QString &text) { emit notice(text); });
    // The "idc" the generation writes into the items is the list's own upload numbering: an
    // upload that stops before sending (no device, no credentials) leaves the Undo of the
    // last action standing, and what goes to the device ends it.
    connect(upload, &Upload::generated, this, [this](const ItemList &items, const nlohmann::ordered_json &widget) {
        m_data = items;
        m_fullwidget = widget;
        itemsReplaced();
        emit changed();
    });
    connect(upload, &Upload::sending, this, [this](const QString &hash) {
        endUndo();
        m_hash = hash;
    });
    connect(upload, &Upload::widgetHandedOver, this, [this] { m_fullwidget = nlohmann::ordered_json::object(); });
    connect(upload, &Upload::deviceRecorded, this, &ConfigState::deviceRecorded);
    // After the notice each of these gives.
    connect(upload, &Upload::deviceNotRecorded, this, [this](Upload::NotRecorded why, const QString &, const QString &error) {
        emit deviceNotRecorded(uploadreport::notRecordedReason(why, error));
    });
    connect(upload, &Upload::sharedRegistryRefused, this, &ConfigState::sharedRegistryRefused);
    connect(upload, &Upload::recordingSettled, this, &ConfigState::recordingSettled);
    connect(upload, &Upload::sharedRegistryWaiting, this, &ConfigState::sharedRegistryWaiting);
    connect(upload, &Upload::sharedRegistryUnreachable, this, &ConfigState::sharedRegistryUnreachable);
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
        emit errorDialog(uploadreport::errorText(outcome));
    else if (!outcome.afterWaitStopped)
        emit completionDialog(uploadreport::completionText(outcome));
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
