// The texts of an upload's outcome and notices, the same on the main screen and at the line.
#include "uploadreport.h"

#include "atomicfile.h"
#include "deviceregistry.h"
#include "uploadtexts.h"

namespace uploadreport {

QString completionText(const UploadOutcome &outcome)
{
    // Offline the device's answer alone completes the upload, so completedBy has nothing to tell
    // apart.
    if (!outcome.online)
        return uploadtext::configDone;
    // Online the text names the answer that came second.
    return outcome.completedBy == UploadOutcome::Answer::server ? uploadtext::uploadingDone
                                                                : uploadtext::configAndWidgetDone;
}

// Meant for outcomes whose completed() is false: a completed one would get the registration
// failure text as well.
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
        // The reason is the trimmed body of the server's answer, so a 500 with a blank body is
        // told by its status instead.
        return outcome.reason.isEmpty() ? uploadtext::serverRefusedWithStatus(outcome.status) : outcome.reason;
    // These two share the general text below, and their reason is not part of it.
    case Result::serverSettingUnusable:
    case Result::serverUnreachable:
    case Result::completed:
        break;
    }
    return uploadtext::registerFailed;
}

QString notRecordedReason(Upload::NotRecorded why, const QString &error)
{
    return why == Upload::NotRecorded::noDeviceId ? uploadtext::noDeviceId : error;
}

// The connections last until `upload` or `context` is destroyed, so whatever `notice` captures
// must live as long as `context`. A second call for the same pair would tell each notice twice.
void forwardNotices(Upload &upload, QObject *context, std::function<void(const QString &)> notice)
{
    QObject::connect(&upload, &Upload::pinFindings, context,
                     [notice](std::size_t findings) { notice(uploadtext::pinFindingsNotice(findings)); });
    QObject::connect(&upload, &Upload::lateAnswer, context, [notice](UploadOutcome::Answer answer) {
        // Upload emits lateAnswer with device or server, not with none, so two texts are enough.
        notice(answer == UploadOutcome::Answer::device ? uploadtext::deviceConfirmedLate
                                                       : uploadtext::serverRegisteredLate);
    });
    QObject::connect(&upload, &Upload::deviceNotRecorded, context,
                     [notice](Upload::NotRecorded why, const QString &path, const QString &error) {
                         // Without a device id nothing was written and `error` is empty, so only a
                         // failed write names the path and error.
                         notice(why == Upload::NotRecorded::noDeviceId ? uploadtext::noDeviceIdNotice
                                                                       : writeFailedNotice(path, error));
                     });
    QObject::connect(&upload, &Upload::registryMovedAside, context,
                     [notice](const QString &path) { notice(registryMovedAsideNotice(path)); });
    // These two signals already carry the finished text, so `notice` is connected directly.
    QObject::connect(&upload, &Upload::sharedRegistryRefused, context, notice);
    QObject::connect(&upload, &Upload::sharedRegistryUnchanged, context, notice);
}

} // namespace uploadreport
