// Recording a completed device: "data.json" in the working directory first, then the line's
// shared registry, which gets what "data.json" recorded.
#include "upload.h"

#include "credentialstore.h"
#include "deviceregistry.h"
#include "outboxdelivery.h"
#include "postgresregistry.h"
#include "registryrecorder.h"
#include "sharedregistryclient.h"
#include "sharedregistrylink.h"

#include <QPointer>
#include <QtDebug>

// The registry finds a device by its id: entries without one would overwrite each other's
// hash, so a device whose key gave no id is left out, and the user hears why.
void Upload::recordUploadedDevice()
{
    if (m_hash.isEmpty())
        return;
    if (m_request.deviceid.isEmpty()) {
        emit deviceNotRecorded(NotRecorded::noDeviceId, deviceRegistryPath(), QString());
        return;
    }
    record(m_request.deviceid, m_hash, m_request.devicekey);
}

// A registry that cannot be read or written is left as it is; the upload does not depend
// on it, but the signals say the device was not recorded, and where an unreadable registry
// went.
void Upload::record(const QString &id, const QString &hash, const QString &key)
{
    const QString uploaded = registryTimeNow();
    std::function<void()> shared;
    if (sharedRegistry()) {
        const SharedRecord record{id.toStdString(), key.toStdString(), hash.toStdString(), uploaded.toStdString(),
                                  m_settings.stationName.toStdString(), m_sentConfig, m_sentWidget};
        QPointer<Upload> self(this);
        shared = [self, record] {
            if (self && self->sharedRegistry())
                self->sharedRegistry()->record(record);
        };
    }
    registryRecorder()->record(deviceRegistryPath(), id, hash, key, uploaded, std::move(shared));
}

SharedRegistryLink *Upload::sharedRegistry()
{
    if (m_sharedRegistry || m_settings.registryUrl.isEmpty())
        return m_sharedRegistry;
    m_sharedRegistry = new SharedRegistryLink(m_settings.registryUrl, sharedOutboxPath(), this,
                                              [settings = m_settings] { return makeSharedRegistryClient(settings); });
    connect(m_sharedRegistry, &SharedRegistryLink::waitingChanged, this, &Upload::sharedRegistryWaiting);
    connect(m_sharedRegistry, &SharedRegistryLink::unreachable, this, [this](const QString &error) {
        qWarning("shared registry: %s", qPrintable(error));
        emit sharedRegistryUnreachable(error);
    });
    connect(m_sharedRegistry, &SharedRegistryLink::movedAside, this, &Upload::registryMovedAside);
    connect(m_sharedRegistry, &SharedRegistryLink::refused, this, [this](const QString &text) {
        qWarning("shared registry: %s", qPrintable(text));
        emit sharedRegistryRefused(text);
    });
    connect(m_sharedRegistry, &SharedRegistryLink::unchanged, this, &Upload::sharedRegistryUnchanged);
    connect(m_sharedRegistry, &SharedRegistryLink::idle, this, &Upload::sharedRegistryIdle);
    // Settled once the record is kept in the outbox: a pass never waits on the server.
    connect(m_sharedRegistry, &SharedRegistryLink::settled, this, &Upload::settleIfIdle);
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

void Upload::syncSharedRegistry()
{
    if (SharedRegistryLink *link = sharedRegistry())
        link->sync();
}

RegistryRecorder *Upload::registryRecorder()
{
    if (m_registryRecorder)
        return m_registryRecorder;
    m_registryRecorder = new RegistryRecorder(this);
    connect(m_registryRecorder, &RegistryRecorder::recorded, this, &Upload::deviceRecorded);
    connect(m_registryRecorder, &RegistryRecorder::notRecorded, this, [this](const QString &error) {
        const QString path = deviceRegistryPath();
        qWarning("cannot write %s: %s", qPrintable(path), qPrintable(error));
        emit deviceNotRecorded(NotRecorded::writeFailed, path, error);
    });
    connect(m_registryRecorder, &RegistryRecorder::movedAside, this, &Upload::registryMovedAside);
    connect(m_registryRecorder, &RegistryRecorder::settled, this, &Upload::settleIfIdle);
    return m_registryRecorder;
}

void Upload::settleIfIdle()
{
    if (!recordingPending())
        emit recordingSettled();
}

bool Upload::recordingPending() const
{
    return (m_registryRecorder && m_registryRecorder->pending()) || (m_sharedRegistry && m_sharedRegistry->busy());
}

bool Upload::sharedRegistryDelivering() const
{
    return m_sharedRegistry && m_sharedRegistry->delivering();
}

void Upload::finishRecordingBeforeClosing(int milliseconds)
{
    if (m_registryRecorder)
        m_registryRecorder->finishBeforeClosing(milliseconds);
}
