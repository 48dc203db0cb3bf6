#pragma once
#include "upload.h"

#include <QObject>
#include <QString>

#include <functional>

// What the user is told of an upload, wherever it runs: the dialog text of its outcome and
// the notices it gives on its way.
namespace uploadreport {

// The completion dialog's text of a completed upload.
QString completionText(const UploadOutcome &outcome);
// The error dialog's text of an upload that did not complete.
QString errorText(const UploadOutcome &outcome);
// Why a completed device is not in data.json.
QString notRecordedReason(Upload::NotRecorded why, const QString &error);
// Hands every notice of `upload` (pin findings, late answers, the recording in data.json and
// in the shared registry) to `notice` while `context` lives.
void forwardNotices(Upload &upload, QObject *context, std::function<void(const QString &)> notice);

} // namespace uploadreport
