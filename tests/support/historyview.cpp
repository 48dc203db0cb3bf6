/*
 * Drives the device history through the items of the real scene and reads back what the model and
 * the rows hold. open() comes first, as it yields the model that ids() reads. Waiting keeps the
 * event loop running and is bounded, so a late answer gives null and a late row an empty list.
 */
#include "historyview.h"

#include "devicehistorymodel.h"
#include "mainscene.h"

#include <QQuickItem>
#include <QTest>

namespace historyview {

DeviceHistoryModel *open(MainScene &scene, int answerMs)
{
    if (!scene.openDeviceHistory())
        return nullptr;
    auto *model = qobject_cast<DeviceHistoryModel *>(scene.item("historyList")->property("model").value<QObject *>());
    if (!model || !QTest::qWaitFor([model] { return !model->loading(); }, answerMs))
        return nullptr;
    return model;
}

QStringList ids(const DeviceHistoryModel &model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.textAt(row, "deviceId");
    return ids;
}

QStringList rowTexts(MainScene &scene, int row, const QStringList &cells)
{
    QQuickItem *rowItem = nullptr;
    // The assignment inside the condition keeps the item found by the last try for use below.
    if (!QTest::qWaitFor([&] { return (rowItem = scene.shown(QStringLiteral("historyRow_%1").arg(row))); }))
        return {};
    QStringList texts;
    for (const QString &cell : cells)
        texts << MainScene::itemIn(rowItem, cell)->property("text").toString();
    return texts;
}

bool search(MainScene &scene, const QString &text)
{
    QQuickItem *field = scene.shown("historySearchField");
    if (!field)
        return false;
    scene.click(field);
    // With the old text selected, typing replaces it and Delete empties the field.
    QMetaObject::invokeMethod(field, "selectAll");
    if (text.isEmpty())
        scene.key(Qt::Key_Delete);
    else
        scene.type(text);
    return true;
}

} // namespace historyview
