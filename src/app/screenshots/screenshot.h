#pragma once
#include <QString>
#include <QStringList>

#include <functional>

class QQuickWindow;

// The file named after "--screenshot" on the command line; empty when there is none.
// Every other argument is ignored.
QString screenshotPath(const QStringList &arguments);

// Waits for the window's first complete frame, writes it as a PNG file and reports whether
// the file was written. The window must be shown for a frame to come.
void saveFirstFrame(QQuickWindow *window, const QString &path,
                    std::function<void(bool written)> done);
