// Texts from outside in the real window: a device id, MAC and chip from the serial line, an
// adapter's name, a flasher line, the stored server, item names, a notice, a server's answer
// and the history's cells are shown character for character. Markup in them is never drawn, and an image it
// names is never fetched: every address in it points at a local server that counts requests.
#include "commands.h"
#include "configitem.h"
#include "devicesimulator.h"
#include "fakefiledialogs.h"
#include "fakepreferencestore.h"
#include "mainscene.h"
#include "preferencekeys.h"
#include "testfiles.h"
#include "testserialports.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

namespace {

constexpr int plainText = 0; // Text.PlainText

} // namespace

class TestPlainLabel : public QObject
{
    Q_OBJECT

    QTcpServer m_web;
    int m_requests = 0;
    FakePreferenceStore m_prefs;
    FakeFileDialogs m_dialogs;
    TestSerialPorts m_ports;
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<DeviceSimulator> m_device;
    std::unique_ptr<MainScene> m_scene;
    QString m_startDir;

    MainScene &scene() { return *m_scene; }

    // An image whose address says where it was shown.
    QString image(const QString &where) const
    {
        return QStringLiteral("<img src=\"http://127.0.0.1:%1/%2.png\">").arg(m_web.serverPort()).arg(where);
    }

    // Every text item of the scene that holds markup from the test; popups included.
    static void collectMarkedTexts(QQuickItem *root, QList<QQuickItem *> &found)
    {
        for (QQuickItem *child : root->childItems()) {
            if (child->inherits("QQuickText")) {
                const QString text = child->property("text").toString();
                if (text.contains("<img") || text.contains("<b>"))
                    found << child;
            }
            collectMarkedTexts(child, found);
        }
    }

    // The label shows `text` exactly, as plain text.
    void checkShownPlain(QQuickItem *label, const QString &text)
    {
        QVERIFY(label);
        QCOMPARE(label->property("text").toString(), text);
        QCOMPARE(label->property("textFormat").toInt(), plainText);
    }

    // Every text holding markup anywhere in the scene is plain, and after a few frames
    // nothing has been asked of the server.
    void checkNothingRendered()
    {
        QList<QQuickItem *> marked;
        collectMarkedTexts(scene().window()->contentItem(), marked);
        QVERIFY(!marked.isEmpty());
        for (QQuickItem *text : marked)
            QVERIFY2(text->property("textFormat").toInt() == plainText,
                     qPrintable(text->objectName() + ": " + text->property("text").toString()));
        QTest::qWait(300);
        QCOMPARE(m_requests, 0);
    }

private slots:
    void initTestCase()
    {
        m_startDir = QDir::currentPath();
        QVERIFY(m_web.listen(QHostAddress::LocalHost));
        connect(&m_web, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_web.nextPendingConnection()) {
                ++m_requests;
                socket->close();
                socket->deleteLater();
            }
        });
    }

    void init()
    {
        m_work = std::make_unique<QTemporaryDir>();
        QVERIFY(m_work->isValid());
        QVERIFY(QDir::setCurrent(m_work->path()));
        m_requests = 0;
        m_prefs = FakePreferenceStore{};
        // A stored host is shown as it is, whatever it holds.
        m_prefs.values.insert(preferencekeys::server, image("server"));
        SimulatedDevice device;
        device.id = image("id");
        device.mac = "<b>MAC</b>";
        device.chip = image("chip");
        m_device = std::make_unique<DeviceSimulator>(device);
        QString error;
        QVERIFY2(m_device->start(&error), qPrintable(error));
        // The adapter's name comes from its USB descriptor.
        m_ports.descriptions.clear();
        m_ports.names = QStringList{m_device->portPath()};
        m_ports.descriptions.insert(m_device->portPath(), image("adapter"));
        PlatformServices services;
        services.preferences = &m_prefs;
        services.serial = &m_ports;
        services.fileDialogs = &m_dialogs;
        m_scene = std::make_unique<MainScene>(services);
        QVERIFY(scene().ready());
    }

    void cleanup()
    {
        m_scene.reset();
        m_device.reset();
        Messages::instance().setText(QString());
        QDir::setCurrent(m_startDir);
        m_work.reset();
    }

    // The drawer: what the device reported, the flasher's line and the server.
    void deviceTextsInTheDrawer()
    {
        scene().state().choosePort(m_device->portPath());
        scene().state().connectPort();
        QTRY_COMPARE(scene().state().deviceid(), image("id"));
        Messages::instance().setText(image("flasher"));
        scene().click(scene().item("serialComAction"));
        QVERIFY(MainScene::waitOpened(scene().object("deviceDrawer")));

        checkShownPlain(scene().shown("deviceIdRowValue"), image("id"));
        checkShownPlain(scene().shown("macRowValue"), "<b>MAC</b>");
        checkShownPlain(scene().shown("chipRowValue"), image("chip"));
        checkShownPlain(scene().shown("inStateValue"), image("flasher"));
        checkShownPlain(scene().shown("serverText"), "Server:" + image("server"));

        auto *ports = scene().item("portBox")->property("popup").value<QObject *>();
        QVERIFY(QMetaObject::invokeMethod(ports, "open"));
        QVERIFY(MainScene::waitOpened(ports));
        QQuickItem *entry = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (entry = scene().shown("portEntry_0")); }));
        checkShownPlain(entry->property("contentItem").value<QQuickItem *>(),
                        m_device->portPath() + QStringLiteral(" \u2014 ") + image("adapter"));
        checkNothingRendered();
    }

    // Item names on the cards and in the remove prompt, a notice and a server's answer.
    void itemNamesNoticesAndDialogs()
    {
        ConfigItem item;
        item.set("data", "0001050d0b0500");
        item.set("name", image("item").toStdString());
        item.set("Icon", "4");
        item.set("Unit", "<b>V</b>");
        scene().state().replaceItems({item});
        QVERIFY(scene().entry(0));
        QVERIFY(scene().longPress(scene().entry(0), [this] {
            QObject *prompt = scene().object("removePrompt");
            return prompt && prompt->property("visible").toBool();
        }));
        QVERIFY(MainScene::waitOpened(scene().object("removePrompt")));
        checkShownPlain(scene().shown("removeName"), "Remove item 1 \"" + image("item") + "\"?");

        emit scene().state().notice("Cannot write " + image("notice"));
        QTRY_VERIFY(scene().shown("noticeText"));
        checkShownPlain(scene().shown("noticeText"), "Cannot write " + image("notice"));

        emit scene().state().errorDialog(image("answer"));
        QTRY_VERIFY(scene().shown("dialogTitle"));
        checkShownPlain(scene().shown("dialogTitle"), image("answer"));
        checkNothingRendered();
    }

    // The history's cells hold whatever data.json holds; the MAC is whatever the key carries
    // ("7-<i>m</i>" here).
    void historyCells()
    {
        const QByteArray registry = QStringLiteral(R"([{"id":"%1","hash":"<b>h</b>","mac":"372d3c693e6d3c2f693e"}])")
                                            .arg(image("history").replace("\"", "\\\""))
                                            .toUtf8();
        QVERIFY(writeAll(m_work->filePath("data.json"), registry));
        scene().click(scene().item("serialComAction"));
        QVERIFY(MainScene::waitOpened(scene().object("deviceDrawer")));
        scene().click(scene().shown("deviceHistoryButton"));
        QVERIFY(MainScene::waitOpened(scene().object("deviceHistoryView")));
        QQuickItem *row = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (row = scene().shown("historyRow_0")); }));
        checkShownPlain(MainScene::itemIn(row, "historyId"), image("history"));
        checkShownPlain(MainScene::itemIn(row, "historyHash"), "<b>h</b>");
        checkShownPlain(MainScene::itemIn(row, "historyMac"), "<i>m</i>");
        checkNothingRendered();
    }
};

QTEST_MAIN(TestPlainLabel)
#include "test_plainlabel.moc"
