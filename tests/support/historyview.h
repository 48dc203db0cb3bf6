#pragma once
#include <QString>
#include <QStringList>

class DeviceHistoryModel;
class MainScene;

// The device history in the real scene, the way the history tests drive it.
namespace historyview {

// Opens the drawer, then the history from it; the view's model once it has an answer within
// `answerMs`, or null.
DeviceHistoryModel *open(MainScene &scene, int answerMs = 5000);
// The device ids of the model's rows, in order.
QStringList ids(const DeviceHistoryModel &model);
// The texts of the shown row's `cells`; empty when the row does not show.
QStringList rowTexts(MainScene &scene, int row, const QStringList &cells);
// Types `text` into the search field, or empties it for an empty text; false without the field.
bool search(MainScene &scene, const QString &text);

} // namespace historyview
