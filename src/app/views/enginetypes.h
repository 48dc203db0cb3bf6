#pragma once
#include "boardpass.h"
#include "configstate.h"
#include "devicelink.h"
#include "flasher.h"
#include "itemlistmodel.h"
#include "noticequeue.h"
#include "savedwork.h"
#include "stationbatch.h"
#include "undohistory.h"
#include "upload.h"
#include "waitingrecordsnotice.h"
#include "workfiles.h"

#include <QQmlEngine>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

// The engine builds without Qt Qml, so a headless program does not need the graphics stack;
// its types are made known to the view here.

// The view's ConfigState singleton: the instance the program or a test created and passed to
// setInstance. The engine builds a default-constructible singleton type itself, so the type is
// registered through this wrapper, whose create() the engine always uses.
struct ConfigStateForeign
{
    Q_GADGET
    QML_FOREIGN(ConfigState)
    QML_NAMED_ELEMENT(ConfigState)
    QML_SINGLETON

public:
    static ConfigState *create(QQmlEngine *, QJSEngine *)
    {
        ConfigState *state = ConfigState::instance();
        Q_ASSERT(state);
        QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
        return state;
    }
};

struct ItemListModelForeign
{
    Q_GADGET
    QML_FOREIGN(ItemListModel)
    QML_NAMED_ELEMENT(ItemListModel)
    QML_UNCREATABLE("the item list belongs to ConfigState")
};

struct NoticeQueueForeign
{
    Q_GADGET
    QML_FOREIGN(NoticeQueue)
    QML_NAMED_ELEMENT(NoticeQueue)
};

struct WaitingRecordsNoticeForeign
{
    Q_GADGET
    QML_FOREIGN(WaitingRecordsNotice)
    QML_NAMED_ELEMENT(WaitingRecordsNotice)
};

struct BoardPassForeign
{
    Q_GADGET
    QML_FOREIGN(BoardPass)
    QML_NAMED_ELEMENT(BoardPass)
    QML_UNCREATABLE("a pass belongs to its StationBatch")
};

struct StationBatchForeign
{
    Q_GADGET
    QML_FOREIGN(StationBatch)
    QML_NAMED_ELEMENT(StationBatch)
    QML_UNCREATABLE("made by the program")
};

// The state's parts: reached through ConfigState's properties, never made by the view.
struct WorkFilesForeign
{
    Q_GADGET
    QML_FOREIGN(WorkFiles)
    QML_ANONYMOUS
};

struct SavedWorkForeign
{
    Q_GADGET
    QML_FOREIGN(SavedWork)
    QML_ANONYMOUS
};

struct UndoHistoryForeign
{
    Q_GADGET
    QML_FOREIGN(UndoHistory)
    QML_ANONYMOUS
};

struct UploadForeign
{
    Q_GADGET
    QML_FOREIGN(Upload)
    QML_ANONYMOUS
};

struct DeviceLinkForeign
{
    Q_GADGET
    QML_FOREIGN(DeviceLink)
    QML_NAMED_ELEMENT(DeviceLink)
    QML_UNCREATABLE("ConfigState.link is the screen's device link")
};

struct FlasherForeign
{
    Q_GADGET
    QML_FOREIGN(Flasher)
    QML_NAMED_ELEMENT(Flasher)
    QML_UNCREATABLE("ConfigState.flasher is the screen's flasher")
};
