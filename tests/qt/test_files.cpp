/*
 * Drives the saving and loading of configuration files (.zoz) and widget files (.json) and
 * compares what the user is asked, what he is told and what lands on disk. Before each test `init`
 * builds a fresh ConfigState over fakes and loads a fixture list through the program's own load
 * action; a test then queues dialog answers, calls an action and checks questions, notices and
 * bytes. Later tests replace the scripted answers with the program's QML dialogs in an offscreen
 * window, usually through DialogScene. Those tests change two process-wide things, the
 * QmlFileDialogs instance and the working folder, and have to put both back. `cleanup` empties the
 * shared temporary folder between tests.
 */
#include "addpin.h"
#include "bytelayout.h"
#include "configstate.h"
#include "devicehistorymodel.h"
#include "fakefiledialogs.h"
#include "fakepreferencestore.h"
#include "filesizelimit.h"
#include "itemsjson.h"
#include "mainscene.h"
#include "qmlfiledialogs.h"
#include "testfiles.h"
#include "testpaths.h"
#include "widgetfile.h"
#include "zozfile.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// The QML module is linked in as a static plugin; this pulls it into the executable, so that
// `import DazUvezer` in qmlDialogsHostLoads can be resolved.
Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

namespace {

// The view owns nothing: the bytes have to outlive it. A temporary, as in `view(readAll(...))`,
// lives to the end of the full expression, so such a view may be passed to a call but not kept in
// a variable. The size is passed along, so a zero byte does not end the text.
std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}


// The real window offscreen over the program's own dialogs, working in `folder`.
struct DialogScene {
    // Members are initialised in the order they are declared, so the working folder is remembered
    // here before the initialiser of `moved` changes it.
    QString start = QDir::currentPath();
    QmlFileDialogs dialogs{nullptr};
    FakePreferenceStore prefs;
    // Declared ahead of `scene` because its initialiser has side effects the window depends on:
    // the dialogs are installed and the folder is changed before MainScene is built.
    bool moved;
    // Holds pointers to `prefs` and `dialogs`. Being declared last it is destroyed first, while
    // both still exist.
    MainScene scene;

    // The comma expression calls setInstance, drops its result and keeps the bool of setCurrent.
    // The dialogs take the working folder for their proposals, so `folder` is where a test finds
    // the files.
    explicit DialogScene(const QString &folder)
        : moved((QmlFileDialogs::setInstance(&dialogs), QDir::setCurrent(folder))),
          scene({.preferences = &prefs, .fileDialogs = &dialogs})
    {
        // The name decides the proposals and the folder of Save Both Files: "Hall" gives
        // Hall.json, Hall_backup.json and the folder Hall.
        scene.state().setNameText("Hall");
        // One relay goes into the list as a JSON add request, so that there is something to save.
        // The catalogue row is dereferenced unchecked, so the kind has to exist in the catalogue.
        scene.state().callback(QString::fromStdString(addRequestJson(*catalogueRow(kind::relay))));
    }
    // The body runs before the members are destroyed, so the global pointer to `dialogs` is
    // cleared while the object is still there, and the next test starts in the folder this one
    // started in.
    ~DialogScene()
    {
        QmlFileDialogs::setInstance(nullptr);
        QDir::setCurrent(start);
    }

    // The shown button of Qt's dialog with this text.
    QQuickItem *button(const QString &text) const
    {
        // The button class of Qt Quick Templates is private to Qt, hence the check by class name.
        // Visibility matters because several dialogs may hold a button with the same text, and a
        // hidden one cannot be clicked.
        for (QQuickItem *item : scene.window()->findChildren<QQuickItem *>())
            if (item->inherits("QQuickAbstractButton") && item->isVisible() && item->property("text").toString() == text)
                return item;
        return nullptr;
    }

    // Waits for the save dialog and for its file list to have read the folder; the name
    // field that has the keyboard then, or null.
    QQuickItem *openSaveDialog()
    {
        // The caller has to start a save action first; this only waits for its result. Null means
        // a missing dialog, a time-out or the keyboard being somewhere other than the name field,
        // so callers verify the pointer before they type.
        QObject *save = scene.object("saveFileDialog");
        if (!save || !QTest::qWaitFor([save] { return save->property("visible").toBool(); }))
            return nullptr;
        // The list reads the folder on a thread, then reaches for the keyboard.
        const auto lists = scene.window()->findChildren<QQuickItem *>("fileDialogListView");
        // A count above zero is the sign that the folder has been read. A folder in which the list
        // has nothing to show therefore runs into the time-out and gives null; in these tests
        // `init` has left fixture.zoz there.
        const auto listed = [&lists] {
            return std::any_of(lists.begin(), lists.end(),
                               [](QQuickItem *list) { return list->isVisible() && list->property("count").toInt() > 0; });
        };
        if (!QTest::qWaitFor(listed))
            return nullptr;
        // The list may take the keyboard slightly after its count changes. Looking at once could
        // find the name field still focused and miss that it loses the keyboard a moment later.
        QTest::qWait(50);
        QQuickItem *focused = scene.window()->activeFocusItem();
        return focused && focused->objectName() == "fileNameTextField" ? focused : nullptr;
    }
};

} // namespace

// The folder, the preferences and the scripted dialogs live as long as the test object; the state
// and its spies are made anew for each test and each data row. A test can therefore count notices
// and errors from zero, and what it writes stays under `m_dir`.
class TestFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // `m_state` keeps pointers to this store and to `m_dialogs`. Both are declared before it and
    // so are destroyed after it; keep that order.
    FakePreferenceStore m_preferences;
    // Plays the user: actions take paths from `answers` in order, and each question is noted in
    // `asked`. With no answer queued a dialog counts as cancelled, which
    // cancelledDialogsChangeNothing relies on.
    FakeFileDialogs m_dialogs;
    std::unique_ptr<ConfigState> m_state;
    std::unique_ptr<QSignalSpy> m_notices;
    std::unique_ptr<QSignalSpy> m_errors;
    QByteArray m_itemsText;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Encrypts with the key and IV of the current state's settings, so the program can open the
    // result as one of its own files. Needs `m_state`, so it cannot be used before `init` has run.
    std::optional<std::string> seal(const QByteArray &plain) const
    {
        return encryptString(view(plain), view(m_state->settings().zozKey), view(m_state->settings().zozIv));
    }

    // The texts in the order they were shown. Tests compare the whole list, so an additional
    // notice fails them just as a missing one does.
    QStringList noticeTexts() const
    {
        QStringList texts;
        for (const QList<QVariant> &args : *m_notices)
            texts << args.first().toString();
        return texts;
    }

    // The item list as the program would write it into a configuration file.
    QByteArray currentItems()
    {
        // This goes through the real save action and leaves traces: one more entry in
        // `m_dialogs.asked` and the notice "Saved current.zoz". Check questions and notices before
        // calling it, or count these in.
        const QString out = path("current.zoz");
        m_dialogs.answers << out;
        m_state->saveZozFile();
        // A failed decryption gives an empty array, which differs from the fixture text because
        // initTestCase refuses an empty one.
        const auto plain = decryptString(view(readAll(out)), view(m_state->settings().zozKey),
                                         view(m_state->settings().zozIv));
        // Removed at once, since `init` comes through here too. Left in place, it would be a third
        // file where failedWriteKeepsTheOldFile counts 2, and cancelledDialogsChangeNothing
        // expects fixture.zoz alone.
        QFile::remove(out);
        return plain ? QByteArray::fromStdString(*plain) : QByteArray();
    }

    // Seals the fixture text, loads it as a user would and exports it again to prove that it
    // arrived. The comparison is byte for byte, so files/items.json has to be written exactly as
    // the program writes a list. fixture.zoz stays in the folder, and several tests use it.
    bool loadFixtureItems()
    {
        const auto sealed = seal(m_itemsText);
        if (!sealed || !writeAll(path("fixture.zoz"), QByteArray::fromStdString(*sealed)))
            return false;
        m_dialogs.answers << path("fixture.zoz");
        m_state->_pickFile();
        return currentItems() == m_itemsText;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The program writes no line break after the list, so one at the end of the data file
        // would make the byte comparisons fail.
        m_itemsText = readAll(testpaths::dataFile("files/items.json")).trimmed();
        QVERIFY(!m_itemsText.isEmpty());
    }

    // The services that are not set here keep their defaults; the file actions under test get by
    // with preferences and dialogs.
    void init()
    {
        PlatformServices services;
        services.preferences = &m_preferences;
        services.fileDialogs = &m_dialogs;
        m_state = std::make_unique<ConfigState>(services);
        m_notices = std::make_unique<QSignalSpy>(m_state.get(), &ConfigState::notice);
        m_errors = std::make_unique<QSignalSpy>(m_state.get(), &ConfigState::errorDialog);
        // A test may end with an answer unused: saveBothWithoutANameIsRefused queues a folder that
        // no dialog asks for. Left here, it would answer the first dialog of the next test.
        m_dialogs.answers.clear();
        m_dialogs.asked.clear();
        QVERIFY(loadFixtureItems());
        // Loading the fixture has itself asked an open and a save question and given a notice.
        // Both records are emptied so that the test sees only its own.
        m_dialogs.asked.clear();
        m_notices->clear();
    }

    // Empties the folder but keeps it, as `m_dir` serves the whole run. The next `init` writes
    // fixture.zoz again.
    void cleanup()
    {
        // NoDotAndDotDot is essential: with ".." in the list the recursive removal below would
        // leave the temporary folder and delete its parent.
        for (const QString &entry : QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            QFileInfo info(path(entry));
            // QFile::remove does not delete folders, and tests leave some, such as out/Hall, with
            // files in them.
            if (info.isDir())
                QDir(info.filePath()).removeRecursively();
            else
                QFile::remove(info.filePath());
        }
    }

    void configurationFileRoundTrip()
    {
        // The answers are used in order: the first two by the saves, the third by _pickFile
        // further down.
        m_dialogs.answers << path("a.zoz") << path("b.zoz") << path("a.zoz");
        m_state->saveZozFile();
        m_state->saveZozFile();
        QCOMPARE(m_dialogs.asked, QStringList({"save:device_ESP8266.zoz", "save:device_ESP8266.zoz"}));
        const QByteArray text = readAll(path("a.zoz"));
        QCOMPARE(readAll(path("b.zoz")), text); // fixed key and IV: the same text each time
        // The fixture was sealed by the test itself, so this shows that the program encrypts
        // exactly the item text, with the key and IV from the settings and nothing added.
        QCOMPARE(text, readAll(path("fixture.zoz")));
        QVERIFY(!text.contains('\n'));
        // Words and hexadecimal data from the item list; finding one of them in the file would
        // mean that part of the list was written unencrypted.
        for (const char *readable : {"data", "Lampe", "idc", "0201120d00c800"})
            QVERIFY2(!text.contains(readable), readable);

        // Compared before currentItems() is called, which adds a notice of its own.
        QCOMPARE(noticeTexts(), QStringList({"Saved a.zoz", "Saved b.zoz"}));
        // With the list emptied first, the items found afterwards can only have come from the
        // file.
        m_state->clean();
        m_state->_pickFile();
        QCOMPARE(currentItems(), m_itemsText); // "idc" and the non-ASCII name included
        // Clean offers Undo in a notice; a file loaded over the empty list replaces nothing.
        QCOMPARE(noticeTexts().mid(2), QStringList({"Cleaned the list: 2 items removed", "Saved current.zoz"}));
    }

    // Anything short of a whole item list leaves the list as it is, with a notice.
    void damagedConfigurationFileIsIgnored_data()
    {
        // Qt Test calls this function before `init`, so neither a fresh state with its key nor
        // fixture.zoz can be counted on here. OBJECT, NUMBER and LASTBYTE are markers, and the
        // test builds the real content from them.
        QTest::addColumn<QByteArray>("content");
        // A well-formed item list, properly encrypted, but with a key and IV of its own: only the
        // key is wrong, not the content.
        const QByteArray good = QByteArray::fromStdString(*encryptString(
            "[{\"data\":\"0201050d00c800\"}]", std::string(32, 'k'), std::string(16, 'i')));
        QTest::newRow("not Base64") << QByteArray("this is not base64!");
        QTest::newRow("other key") << good;
        QTest::newRow("an object") << QByteArray("OBJECT");
        QTest::newRow("member not a text") << QByteArray("NUMBER");
        QTest::newRow("last byte changed") << QByteArray("LASTBYTE");
        // Empty content means that damaged.zoz is not written at all, so the program is pointed at
        // a path where nothing exists.
        QTest::newRow("no such file") << QByteArray();
    }
    void damagedConfigurationFileIsIgnored()
    {
        QFETCH(QByteArray, content);
        if (content == "OBJECT")
            content = QByteArray::fromStdString(*seal(R"({"data":"0201050d00c800"})"));
        // Decrypts well and is an array of objects, but Icon is the number 5 where a text is
        // wanted. One wrong member has to reject the whole file.
        if (content == "NUMBER")
            content = QByteArray::fromStdString(*seal(R"([{"data":"0201050d00c800","Icon":5}])"));
        if (content == "LASTBYTE") {
            content = readAll(path("fixture.zoz"));
            // The byte has to change whatever it was: an 'A' becomes 'B', and anything else
            // becomes 'A'.
            content.back() = content.back() == 'A' ? 'B' : 'A';
        }
        if (!content.isEmpty())
            QVERIFY(writeAll(path("damaged.zoz"), content));
        // Created after the fixture was loaded, so a single signal counted here would come from
        // the damaged file.
        QSignalSpy redraws(m_state.get(), &ConfigState::changed);
        m_dialogs.answers << path("damaged.zoz");
        m_state->_pickFile();
        QCOMPARE(m_dialogs.asked, QStringList({"open:.zoz"}));
        QCOMPARE(redraws.size(), 0);
        QCOMPARE(m_errors->size(), 0);
        QCOMPARE(m_notices->size(), 1);
        const QString said = noticeTexts().first();
        // A file that cannot be read is told apart from one that makes no sense. For the first
        // only the start is compared, because the reason after the colon depends on the system.
        if (content.isEmpty())
            QVERIFY2(said.startsWith("Cannot read damaged.zoz: "), qPrintable(said));
        else
            QCOMPARE(said, QString("damaged.zoz is not a configuration file, or was written with another key"));
        // Last, because this saves a file and would add to the questions and notices checked
        // above.
        QCOMPARE(currentItems(), m_itemsText);
    }

    void widgetFileRoundTrip()
    {
        m_state->setNameText("Hall");
        m_state->setCompanyText("ACME");
        m_dialogs.answers << path("Hall.json");
        m_state->_savewidget();
        QCOMPARE(m_dialogs.asked, QStringList({"save:Hall.json"}));
        const QString hash = m_state->hash();
        // The hash shown by the state is computed again from the description, so the two cannot
        // drift apart without failing here.
        QCOMPARE(hash, QString::fromStdString(widgetHash(m_state->fullwidget())));
        QCOMPARE(m_state->fullwidget().at("settings").back().at("name"), "Toggle Switch"); // the file variant
        const QByteArray text = readAll(path("Hall.json"));
        QCOMPARE(text, QByteArray::fromStdString(widgetFileText(m_state->fullwidget(), hash.toStdString(), "Hall", "ACME")));
        QCOMPARE(noticeTexts(), QStringList({"Saved Hall.json"}));
        // Emptied so that the next comparison sees only what loading says.
        m_notices->clear();

        // Loading gives back name, company and hash; the drawer's fields keep their text.
        m_state->setNameText("Typed");
        // Different from what the file holds: the ACME found after loading then has to come from
        // the file and not from the drawer.
        m_state->setCompanyText("Typed Co");
        m_dialogs.answers << path("Hall.json");
        m_state->_loadWidget();
        QCOMPARE(noticeTexts(), QStringList({"Loaded \"Hall\""}));
        QCOMPARE(m_state->name(), QStringLiteral("Hall"));
        QCOMPARE(m_state->companyname(), QStringLiteral("ACME"));
        QCOMPARE(m_state->hash(), hash);
        QCOMPARE(m_state->nameEditor(), QStringLiteral("Typed"));

        // A change inside the description warns and still loads, keeping the file's hash.
        QByteArray changed = text;
        // One letter changes and the text stays valid JSON with all its members, so the hash is
        // the only thing that can give the change away.
        changed.replace("\"Alarms\"", "\"Alarmz\"");
        // Guards the test itself: if the description no longer had an "Alarms" entry, replace
        // would do nothing and an undamaged file would be loaded.
        QVERIFY(changed != text);
        QVERIFY(writeAll(path("changed.json"), changed));
        m_notices->clear();
        m_dialogs.answers << path("changed.json");
        m_state->_loadWidget();
        QCOMPARE(noticeTexts(), QStringList({"Warning: file hash mismatch, data may be corrupted", "Loaded \"Hall\""}));
        // The hash is taken over from the file and not computed again; a new one would match the
        // changed description and hide the damage.
        QCOMPARE(m_state->hash(), hash);
        QCOMPARE(m_state->fullwidget().at("settings").at(1).at("name"), "Alarmz");
    }

    void widgetFileWithMissingMembers_data()
    {
        // The upper-case markers are filled in by the test. An empty `name` marks a file that has
        // to be refused, and then `hash` is not looked at.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<QString>("name");    // after loading; "" = unchanged
        QTest::addColumn<QString>("hash");
        // WIDGET and HASH stand for a description and its hash.
        const QString warning = "Warning: file hash mismatch, data may be corrupted";
        // Without a name the file still loads, under "No name". Its hash fits the description, so
        // there is no warning.
        QTest::newRow("no name") << QByteArray("{\"widget\":WIDGET,\"hash\":\"HASH\",\"companyname\":\"C\"}")
                                 << QStringList{"Loaded \"No name\""} << "No name" << "HASH";
        // A missing hash counts as one that does not fit: the file loads with a warning, and the
        // state's hash is empty afterwards.
        QTest::newRow("no hash") << QByteArray("{\"widget\":WIDGET,\"name\":\"N\"}")
                                 << QStringList{warning, "Loaded \"N\""} << "N" << "";
        // The warning comes first: the hash is judged before the missing description ends the
        // loading.
        QTest::newRow("no widget") << QByteArray("{\"hash\":\"HASH\",\"name\":\"N\"}")
                                   << QStringList{warning, "Failed to load widget: member \"widget\" is missing"} << ""
                                   << "";
        // This file has no hash either, yet no warning is expected: a member of the wrong type
        // stops the reading before the hash is judged.
        QTest::newRow("name not a text") << QByteArray("{\"widget\":WIDGET,\"name\":1}")
                                         << QStringList{"Failed to load widget: member \"name\" is not a text"} << ""
                                         << "";
        QTest::newRow("an array") << QByteArray("[]")
                                  << QStringList{"Failed to load widget: the file does not hold a JSON object"} << ""
                                  << "";
    }
    void widgetFileWithMissingMembers()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, notices);
        QFETCH(QString, name);
        QFETCH(QString, hash);
        const QByteArray widget = "{\"type\":\"1socket\",\"Icon\":\"5\"}";
        // Computed here with the program's own function, so the rows do not depend on a fixed
        // hash. ordered_json keeps the members in the order they are written.
        const QByteArray widgetHashText = QByteArray::fromStdString(widgetHash(nlohmann::ordered_json::parse(widget.toStdString())));
        // The replacement is case-sensitive, so the member names "widget" and "hash" stay and only
        // the upper-case markers are filled in.
        content.replace("WIDGET", widget).replace("HASH", widgetHashText);
        hash.replace("HASH", widgetHashText);
        m_state->setNameText("Before");
        const QString hashBefore = m_state->hash();
        // The description as text, so that a refused file can be shown to have changed nothing at
        // all in it.
        const std::string widgetBefore = m_state->fullwidget().dump();
        QVERIFY(writeAll(path("w.json"), content));
        m_dialogs.answers << path("w.json");
        m_state->_loadWidget();
        QCOMPARE(m_dialogs.asked, QStringList({"open:.json"}));
        QCOMPARE(noticeTexts(), notices);
        // Refused file: name, hash and description have to be those from before, with no
        // half-loaded mixture of old and new.
        if (name.isEmpty()) {
            QCOMPARE(m_state->name(), QStringLiteral("Before"));
            QCOMPARE(m_state->hash(), hashBefore);
            QCOMPARE(m_state->fullwidget().dump(), widgetBefore);
        } else {
            QCOMPARE(m_state->name(), name);
            QCOMPARE(m_state->hash(), hash);
        }
    }

    void unreadableWidgetFileIsReported()
    {
        m_dialogs.answers << path("missing.json");
        m_state->_loadWidget();
        QCOMPARE(m_notices->size(), 1);
        // Only the start is compared; what follows may depend on the system.
        QVERIFY(noticeTexts().first().startsWith("Failed to load widget: cannot read the file"));
    }

    // Both files go into a folder named after the device. Files of the same names already
    // there are replaced only when the user says so; keeping them goes back to the folder
    // picker, and nothing is written.
    void saveBothFiles_data()
    {
        // Each row gives the files already there, the user's replies and the full list of dialogs
        // that should follow, in order.
        QTest::addColumn<QStringList>("existing"); // in the folder Hall before saving
        QTest::addColumn<QList<bool>>("replace");  // the answers to the question
        QTest::addColumn<QStringList>("asked");
        const QString folder = "folder:Save Both Files: choose where the folder \u201cHall\u201d goes";
        const QStringList pair{"device_ESP8266.zoz", "Hall.json"};
        QTest::newRow("new folder") << QStringList() << QList<bool>() << QStringList{folder};
        QTest::newRow("pair there, Replace") << pair << QList<bool>{true}
                                             << QStringList{folder, "replace:device_ESP8266.zoz,Hall.json"};
        // After "Cancel" the folder is asked for a second time. The test queues only one folder,
        // so that second picker counts as cancelled and the action ends.
        QTest::newRow("pair there, Cancel") << pair << QList<bool>{false}
                                            << QStringList{folder, "replace:device_ESP8266.zoz,Hall.json", folder};
        // The question names only the file that is really there: Hall.json, not the whole pair.
        QTest::newRow("one there, Cancel") << QStringList{"Hall.json"} << QList<bool>{false}
                                           << QStringList{folder, "replace:Hall.json", folder};
    }
    void saveBothFiles()
    {
        QFETCH(QStringList, existing);
        QFETCH(QList<bool>, replace);
        QFETCH(QStringList, asked);
        m_state->setNameText("Hall");
        // The folder Hall exists in every row. The row without files shows that the folder alone
        // brings no question; only files of the same names do.
        QVERIFY(QDir().mkpath(path("out/Hall")));
        for (const QString &name : existing)
            QVERIFY(writeAll(path("out/Hall/" + name), "OLD CONTENT"));
        m_dialogs.answers << path("out");
        // Assigned and not appended, so replies left over from an earlier row cannot slip in.
        m_dialogs.replaceAnswers = replace;
        m_state->_saveBoth();
        QCOMPARE(m_dialogs.asked, asked);
        QDir target(path("out/Hall"));
        if (replace == QList<bool>{false}) {
            QCOMPARE(noticeTexts(), QStringList());
            // IgnoreCase gives the order used in the rows: "device_ESP8266.zoz" before
            // "Hall.json". The comparison after a successful save sorts by code, where 'H' (72)
            // comes before 'd' (100), so there the two stand the other way round.
            QCOMPARE(target.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase), existing);
            for (const QString &name : existing)
                QCOMPARE(readAll(target.filePath(name)), QByteArray("OLD CONTENT"));
            return;
        }
        QCOMPARE(noticeTexts(), QStringList({"Saved to \"Hall\" folder"}));
        QCOMPARE(target.entryList(QDir::Files, QDir::Name), QStringList({"Hall.json", "device_ESP8266.zoz"}));
        // Decrypted and compared as plain text with a fresh export, so the pair holds the same
        // list that Save Zoz File would write.
        const auto plain = decryptString(view(readAll(target.filePath("device_ESP8266.zoz"))),
                                         view(m_state->settings().zozKey), view(m_state->settings().zozIv));
        QVERIFY(plain);
        QCOMPARE(QByteArray::fromStdString(*plain), currentItems());
        const WidgetFileRead read = readWidgetFile(view(readAll(target.filePath("Hall.json"))));
        QVERIFY(read.file);
        // The hash stored in the file fits the description stored beside it.
        QVERIFY(!read.hashMismatch);
        QCOMPARE(QString::fromStdString(read.file->name), QString("Hall"));
        QCOMPARE(QString::fromStdString(read.file->hash), m_state->hash());
    }

    // The folder and the widget file are named after the device: without a name Save Both
    // Files says so and opens no dialog, and no folder "No name" appears.
    void saveBothWithoutANameIsRefused_data()
    {
        // A name of blanks alone counts as no name, just like an empty one.
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
    }
    void saveBothWithoutANameIsRefused()
    {
        QFETCH(QString, name);
        m_state->setNameText(name);
        // Queued although no dialog should open: if one did, it would take this answer and the
        // checks below would find the question or the folder.
        m_dialogs.answers << path("out");
        m_state->_saveBoth();
        QCOMPARE(m_dialogs.asked, QStringList());
        QCOMPARE(noticeTexts(), QStringList({"Save Both Files names the folder and the widget file after the device: "
                                             "type a Device Name in the drawer first"}));
        // An empty hash shows that the refusal comes before the description is built.
        QCOMPARE(m_state->hash(), QString());
        QVERIFY(!QFile::exists(path("out")));
        QVERIFY(!QFile::exists(path("No name")));
    }

    void emptyNameProposesAVisibleName()
    {
        // With no name the proposal falls back to widget.json, while the file itself carries "No
        // name". Save Widget is thus allowed without a name, unlike Save Both Files.
        m_state->setNameText("");
        m_dialogs.answers << path("w.json");
        m_state->_savewidget();
        QCOMPARE(m_dialogs.asked, QStringList({"save:widget.json"}));
        QVERIFY(readAll(path("w.json")).contains(R"("name":"No name")"));
    }

    // Cancelling ends every action quietly; Save Widget has built the description already.
    void cancelledDialogsChangeNothing()
    {
        // No answers are queued, so every dialog opened below counts as cancelled.
        m_state->setNameText("Hall");
        m_state->_pickFile();
        m_state->_loadWidget();
        m_state->saveZozFile();
        m_state->_saveBoth();
        // Four cancelled actions have not produced a hash. Save Widget comes after this check
        // because it builds the description before it asks for a path.
        QCOMPARE(m_state->hash(), QString());
        m_state->_savewidget();
        // One question for each of the five actions; a cancelled dialog is not asked again.
        QCOMPARE(m_dialogs.asked.size(), 5);
        QCOMPARE(m_notices->size() + m_errors->size(), 0);
        QVERIFY(!m_state->hash().isEmpty());
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList({"fixture.zoz"}));
        QCOMPARE(currentItems(), m_itemsText);
    }

    // A write that fails leaves the old file whole and no temporary file behind, and the
    // user is told.
    void failedWriteKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("configuration file") << "zoz";
        QTest::newRow("widget file") << "widget";
        QTest::newRow("both files") << "both";
    }
    void failedWriteKeepsTheOldFile()
    {
        QFETCH(QString, action);
        // For "both" the dialog is answered with the folder above, and the program adds Hall
        // itself, so the old file has to lie at Hall/device_ESP8266.zoz to be in the way.
        const QString target = action == "zoz" ? path("old.zoz") : action == "widget" ? path("old.json")
                                                                  : path("Hall/device_ESP8266.zoz");
        m_state->setNameText("Hall");
        // Save Both Files asks before it replaces the old file; a refusal would lead back to the
        // folder picker and the failing write would not be reached.
        m_dialogs.replaceAnswers << true;
        QVERIFY(QDir().mkpath(QFileInfo(target).path()));
        QVERIFY(writeAll(target, "OLD CONTENT"));
        {
            // The inner block confines the limit to the save itself; the old file is written
            // before it, and the checks run after it.
            FileSizeLimit limit(16);
            m_dialogs.answers << (action == "both" ? m_dir.path() : target);
            if (action == "zoz")
                m_state->saveZozFile();
            else if (action == "widget")
                m_state->_savewidget();
            else
                m_state->_saveBoth();
        }
        QCOMPARE(readAll(target), QByteArray("OLD CONTENT"));
        // For "both" the folder holds only the old file, so Hall.json was not written either.
        // Otherwise it holds the old file and fixture.zoz, which makes 2. A temporary file left
        // behind would raise either number by one.
        QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files).size(), action == "both" ? 1 : 2);
        QCOMPARE(m_notices->size(), 1);
        const QString notice = m_notices->first().first().toString();
        // For "both" too there is a single notice, and it names the configuration file, the one
        // whose write failed.
        QVERIFY2(notice.startsWith("Cannot write " + QFileInfo(target).fileName() + ": "), qPrintable(notice));
    }

    // The program's dialogs: a request goes to the QML host, its answer comes back once.
    void qmlDialogsAnswerOnce()
    {
        // No window and no QML here: the spies take the place of the host, and the test calls
        // answer() as the host would.
        QmlFileDialogs dialogs(nullptr);
        QSignalSpy opens(&dialogs, &QmlFileDialogs::openRequested);
        QSignalSpy saves(&dialogs, &QmlFileDialogs::saveRequested);
        QStringList answers;
        const auto record = [&answers](const QString &chosen) { answers << chosen; };
        dialogs.openFile(".zoz", record);
        QCOMPARE(opens.first().first().toString(), QStringLiteral("ZOZ files (*.zoz)"));
        dialogs.answer(QUrl::fromLocalFile("/tmp/a b.zoz"));
        dialogs.answer(QUrl("file:///tmp/again.zoz")); // nobody is waiting any more
        dialogs.saveFile("device_ESP32.zoz", record);
        QCOMPARE(saves.first().at(1).toUrl().fileName(), QStringLiteral("device_ESP32.zoz"));
        dialogs.pickFolder("Pick", record); // a new request cancels the open one
        dialogs.answer(QUrl("https://example.invalid/x")); // only local files count
        // The first entry is the chosen path; the answer sent after it finds no request and adds
        // nothing. The second is the save request, cancelled with an empty text when the folder
        // was asked for. The third is the web address, which is not a local file and so counts as
        // a cancel.
        QCOMPARE(answers, QStringList({"/tmp/a b.zoz", "", ""}));

        // The question before replacing names the files and is answered once; a new request
        // keeps the files.
        QSignalSpy questions(&dialogs, &QmlFileDialogs::replaceRequested);
        QList<bool> replies;
        const auto reply = [&replies](bool replace) { replies << replace; };
        dialogs.askReplace({"/tmp/Hall/device_ESP32.zoz", "/tmp/Hall/Hall.json"}, reply);
        QCOMPARE(questions.first().first().toString(), QString("Replace device_ESP32.zoz and Hall.json?"));
        dialogs.answerReplace(true);
        dialogs.answerReplace(false);
        dialogs.askReplace({"/tmp/Hall/Hall.json"}, reply);
        QCOMPARE(questions.last().at(1).toString(),
                 QString("A file of this name already exists in \u201cHall\u201d. Replacing it overwrites its content."));
        dialogs.openFile(".zoz", record);
        // `true` is the first reply; the `false` sent after it finds no open question and is
        // dropped. The second entry comes from openFile, which ends the question about Hall.json
        // with "keep". A request that is pushed aside can therefore never overwrite a file.
        QCOMPARE(replies, QList<bool>({true, false}));
    }

    // Saving over a file asks first, through the dialogs the program really uses (offscreen,
    // the ones Qt draws itself); "Cancel" goes back to the save dialog.
    void savingAsksBeforeReplacing_data()
    {
        // In each row `fileName` is the name the action itself proposes for a device called Hall,
        // so accepting the dialog as it opens meets the existing file.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("Save Zoz File") << "zoz" << "device_ESP8266.zoz";
        QTest::newRow("Save Widget") << "widget" << "Hall.json";
        QTest::newRow("EXPORT DATA") << "export" << "Hall_backup.json";
    }
    void savingAsksBeforeReplacing()
    {
        QFETCH(QString, action);
        QFETCH(QString, fileName);
        const QString start = QDir::currentPath();
        // The save dialog proposes a file in the working folder, so this makes the proposal the
        // very file written below.
        QVERIFY(QDir::setCurrent(m_dir.path()));
        QVERIFY(writeAll(path(fileName), "OLD CONTENT"));
        QmlFileDialogs dialogs(nullptr);
        QmlFileDialogs::setInstance(&dialogs);
        FakePreferenceStore prefs;
        {
            // Lives in an inner block so that the window is gone before the dialogs are
            // uninstalled and before the objects it points to are destroyed.
            MainScene scene({.preferences = &prefs, .fileDialogs = &dialogs});
            QVERIFY(scene.ready());
            ConfigState &state = scene.state();
            state.setNameText("Hall");
            state.callback(QString::fromStdString(addRequestJson(*catalogueRow(kind::relay))));
            QSignalSpy notices(&state, &ConfigState::notice);
            if (action == "zoz")
                state.saveZozFile();
            else if (action == "widget")
                state._savewidget();
            else
                state._exportCache();
            QObject *save = scene.object("saveFileDialog");
            QVERIFY(save);
            QTRY_VERIFY(save->property("visible").toBool());
            QCOMPARE(save->property("acceptLabel").toString(), QString("Save"));
            QObject *question = scene.object("replaceQuestion");
            QVERIFY(question);

            // Invoking accept has the effect of pressing Save with the proposal as it stands,
            // without depending on where the button is drawn.
            QVERIFY(QMetaObject::invokeMethod(save, "accept"));
            QVERIFY(MainScene::waitOpened(question));
            QCOMPARE(question->property("title").toString(), "Replace " + fileName + "?");
            scene.click(scene.item("keepFileButton"));
            QVERIFY(MainScene::waitClosed(question));
            // "Cancel" in the question must not end the action: the save dialog is back, the file
            // is untouched and no notice has been given.
            QTRY_VERIFY(save->property("visible").toBool());
            QCOMPARE(readAll(path(fileName)), QByteArray("OLD CONTENT"));
            QCOMPARE(notices.size(), 0);

            QVERIFY(QMetaObject::invokeMethod(save, "accept"));
            QVERIFY(MainScene::waitOpened(question));
            scene.click(scene.item("replaceFileButton"));
            QVERIFY(MainScene::waitClosed(question));
            // Waiting for the notice before reading the file makes sure that the write is over.
            QTRY_COMPARE(notices.size(), 1);
            QVERIFY(readAll(path(fileName)) != "OLD CONTENT");

            // A name not taken yet is saved without a question.
            QFile::remove(path(fileName));
            // Every row uses device_ESP8266.zoz here. In the "zoz" row it has just been removed;
            // in the others it was never written, as their action saves a .json file.
            state.saveZozFile();
            QTRY_VERIFY(save->property("visible").toBool());
            QVERIFY(QMetaObject::invokeMethod(save, "accept"));
            QTRY_VERIFY(QFile::exists(path("device_ESP8266.zoz")));
            QVERIFY(!question->property("visible").toBool());
        }
        QmlFileDialogs::setInstance(nullptr);
        QDir::setCurrent(start);
    }

    // Qt's own folder dialog preselects the first folder listed: Save Both Files takes the
    // folder the dialog shows. Its title says what the folder is for, a name with a tag in it
    // shown as written.
    void folderPickerTakesTheFolderShown()
    {
        const QString start = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
        // A subfolder for Qt's dialog to preselect. If the selection were taken instead of the
        // folder shown, the files would end up in "a first/Hall", which is checked below.
        QVERIFY(QDir().mkpath(path("a first/inside")));
        QmlFileDialogs dialogs(nullptr);
        QmlFileDialogs::setInstance(&dialogs);
        FakePreferenceStore prefs;
        {
            MainScene scene({.preferences = &prefs, .fileDialogs = &dialogs});
            QVERIFY(scene.ready());
            scene.state().setNameText("Hall");
            scene.state().callback(QString::fromStdString(addRequestJson(*catalogueRow(kind::relay))));
            scene.state()._saveBoth();
            QObject *folder = scene.object("folderDialog");
            QVERIFY(folder);
            QTRY_VERIFY(folder->property("visible").toBool());
            QCOMPARE(folder->property("title").toString(), QString("Save Both Files: choose where the folder \u201cHall\u201d goes"));
            QCOMPARE(folder->property("currentFolder").toUrl(), QUrl::fromLocalFile(m_dir.path()));
            QVERIFY(QMetaObject::invokeMethod(folder, "accept"));
            QTRY_VERIFY(QFile::exists(path("Hall/Hall.json")));
            QVERIFY(!QFile::exists(path("a first/Hall")));

            // A name with markup: drawn as rich text, the title would show a bold Hall and lose
            // the tags the user typed.
            scene.state().setNameText("<b>Hall</b>");
            scene.state()._saveBoth();
            QTRY_VERIFY(folder->property("visible").toBool());
            const QString title = "Save Both Files: choose where the folder \u201c<b>Hall</b>\u201d goes";
            QCOMPARE(folder->property("title").toString(), title);
            // The title property alone does not tell how it is drawn, so the visible text item
            // that carries it is looked up and its format is checked.
            QQuickItem *shownTitle = nullptr;
            for (QQuickItem *item : scene.window()->findChildren<QQuickItem *>())
                if (item->isVisible() && item->inherits("QQuickText") && item->property("text").toString() == title)
                    shownTitle = item;
            QVERIFY(shownTitle);
            QCOMPARE(shownTitle->property("textFormat").toInt(), 0); // Text.PlainText
            // Closes the picker without an answer before the window is destroyed; the second Save
            // Both Files writes nothing.
            QVERIFY(QMetaObject::invokeMethod(folder, "reject"));
        }
        QmlFileDialogs::setInstance(nullptr);
        QDir::setCurrent(start);
    }


    // Typing a name in the save dialog the program shows offscreen (the one Qt draws itself)
    // saves under that name: the name field has the keyboard with the proposal selected, and
    // Return or Save takes the name, with the proposal's extension when none was typed.
    void typedNameIsSaved_data()
    {
        // `proposed` is what the name field has to show at first, `typed` replaces it, and
        // `written` is the file expected. "typed3" over device_ESP8266.zoz becomes typed3.zoz,
        // while "w.txt" over Hall.json keeps its own extension.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pressReturn"); // or click Save
        QTest::addColumn<QString>("written");
        QTest::newRow("Save Zoz File, Return") << "zoz" << "device_ESP8266.zoz" << "typed2.zoz" << true << "typed2.zoz";
        QTest::newRow("Save Zoz File, no extension") << "zoz" << "device_ESP8266.zoz" << "typed3" << false << "typed3.zoz";
        QTest::newRow("Save Widget, Save") << "widget" << "Hall.json" << "widget1.json" << false << "widget1.json";
        QTest::newRow("Save Widget, other extension") << "widget" << "Hall.json" << "w.txt" << true << "w.txt";
        QTest::newRow("EXPORT DATA, no extension") << "export" << "Hall_backup.json" << "mybackup" << true << "mybackup.json";
        QTest::newRow("Export CSV, no extension") << "csv" << "devices.csv" << "list" << false << "list.csv";
        QTest::newRow("a space, no extension") << "zoz" << "device_ESP8266.zoz" << "my file" << true << "my file.zoz";
    }
    void typedNameIsSaved()
    {
        QFETCH(QString, action);
        QFETCH(QString, proposed);
        QFETCH(QString, typed);
        QFETCH(bool, pressReturn);
        QFETCH(QString, written);
        DialogScene s(m_dir.path());
        QVERIFY(s.scene.ready());
        QSignalSpy notices(&s.scene.state(), &ConfigState::notice);
        // The model is given no dialogs, yet its export has to show up in the save dialog of the
        // scene: the instance DialogScene installs is what links the two.
        DeviceHistoryModel history;
        if (action == "zoz")
            s.scene.state().saveZozFile();
        else if (action == "widget")
            s.scene.state()._savewidget();
        else if (action == "export")
            s.scene.state()._exportCache();
        else
            history.exportCsv();
        QQuickItem *field = s.openSaveDialog();
        QVERIFY(field);
        QCOMPARE(field->property("text").toString(), proposed);
        // The whole proposal is selected, extension included, so the first key typed replaces it
        // all. Otherwise the typed text would be added to the old name.
        QCOMPARE(field->property("selectedText").toString(), proposed);
        s.scene.type(typed);
        QCOMPARE(field->property("text").toString(), typed);
        if (pressReturn)
            s.scene.key(Qt::Key_Return);
        else
            s.scene.click(s.button("Save"));
        QTRY_VERIFY(QFile::exists(path(written)));
        QTRY_VERIFY(!s.scene.object("saveFileDialog")->property("visible").toBool());
        // The proposed name must not be written beside, or instead of, the typed one.
        QVERIFY(!QFile::exists(path(proposed)));
        // One notice in every row, the CSV export included; its wording is compared only for the
        // configuration file.
        QCOMPARE(notices.size(), 1);
        if (action == "zoz")
            QCOMPARE(notices.first().first().toString(), "Saved " + QFileInfo(written).fileName());
    }

    // When the proposed file exists, the list highlights it and reaches for the keyboard once
    // it has read the folder; the name field keeps it.
    void nameFieldKeepsTheKeyboardOverAnExistingFile()
    {
        // With the proposed file present the list has an entry to highlight and a reason to take
        // the keyboard, the case in which typing could go astray.
        QVERIFY(writeAll(path("device_ESP8266.zoz"), "OLD CONTENT"));
        DialogScene s(m_dir.path());
        QVERIFY(s.scene.ready());
        s.scene.state().saveZozFile();
        QQuickItem *field = s.openSaveDialog();
        QVERIFY(field);
        QCOMPARE(field->property("selectedText").toString(), QString("device_ESP8266.zoz"));
        s.scene.type("typed2");
        s.scene.key(Qt::Key_Return);
        QTRY_VERIFY(QFile::exists(path("typed2.zoz")));
        QCOMPARE(readAll(path("device_ESP8266.zoz")), QByteArray("OLD CONTENT"));
    }

    // A typed name that is taken is asked about; "Cancel" goes back to the dialog with the
    // name as typed.
    void typedNameAsksBeforeReplacing()
    {
        // The taken name carries the extension while the test types "typed2" without it, so the
        // question appears only if the extension is added before the program looks for an existing
        // file.
        QVERIFY(writeAll(path("typed2.zoz"), "OLD CONTENT"));
        DialogScene s(m_dir.path());
        QVERIFY(s.scene.ready());
        s.scene.state().saveZozFile();
        QVERIFY(s.openSaveDialog());
        s.scene.type("typed2");
        s.scene.key(Qt::Key_Return);
        QObject *question = s.scene.object("replaceQuestion");
        QVERIFY(MainScene::waitOpened(question));
        QCOMPARE(question->property("title").toString(), QString("Replace typed2.zoz?"));
        s.scene.click(s.scene.item("keepFileButton"));
        QVERIFY(MainScene::waitClosed(question));
        // Waits for the dialog a second time, which also checks that the name field has the
        // keyboard again after "Cancel".
        QQuickItem *field = s.openSaveDialog();
        QVERIFY(field);
        // The extension added on the first try is kept in the field, so another Return leads to
        // the same question.
        QCOMPARE(field->property("text").toString(), QString("typed2.zoz"));
        QCOMPARE(readAll(path("typed2.zoz")), QByteArray("OLD CONTENT"));
        s.scene.key(Qt::Key_Return);
        QVERIFY(MainScene::waitOpened(question));
        s.scene.click(s.scene.item("replaceFileButton"));
        QTRY_VERIFY(readAll(path("typed2.zoz")) != "OLD CONTENT");
        QVERIFY(!QFile::exists(path("device_ESP8266.zoz")));
    }

    // Load Zoz File: the file the list highlights opens with Open or Return at once.
    void openDialogOpensTheHighlightedFile_data()
    {
        QTest::addColumn<bool>("pressReturn"); // or click Open
        QTest::newRow("Open") << false;
        QTest::newRow("Return") << true;
    }
    void openDialogOpensTheHighlightedFile()
    {
        QFETCH(bool, pressReturn);
        // `init` has left fixture.zoz as the only file in this folder, so it is the one the list
        // highlights.
        DialogScene s(m_dir.path());
        QVERIFY(s.scene.ready());
        s.scene.state()._pickFile();
        QObject *open = s.scene.object("openFileDialog");
        QTRY_VERIFY(open->property("visible").toBool());
        QQuickItem *openButton = s.button("Open");
        QVERIFY(openButton);
        // The button is usable only once the list has a file to offer, so the wait comes before
        // the key or the click.
        QTRY_VERIFY(openButton->isEnabled());
        if (pressReturn)
            s.scene.key(Qt::Key_Return);
        else
            s.scene.click(openButton);
        // The scene starts with the single relay that DialogScene added and has to end with as
        // many items as `m_state`, which holds the same fixture: 2 items. The size therefore tells
        // a loaded file from an ignored one.
        QTRY_COMPARE(s.scene.state().data().size(), m_state->data().size());
        QVERIFY(!open->property("visible").toBool());
    }

    // In the window, Save Both Files over an existing pair asks as a save dialog does, naming
    // both files; "Cancel", which has the keyboard, keeps them and goes back to the folder
    // picker; "Replace" writes both.
    void saveBothAsksBeforeReplacingThePair()
    {
        // DialogScene names its device Hall, so a pair in this folder is exactly what choosing the
        // working folder would overwrite.
        QVERIFY(QDir().mkpath(path("Hall")));
        for (const char *name : {"Hall/device_ESP8266.zoz", "Hall/Hall.json"})
            QVERIFY(writeAll(path(name), "OLD CONTENT"));
        DialogScene s(m_dir.path());
        QVERIFY(s.scene.ready());
        QSignalSpy notices(&s.scene.state(), &ConfigState::notice);
        s.scene.state()._saveBoth();
        QObject *folder = s.scene.object("folderDialog");
        QTRY_VERIFY(folder->property("visible").toBool());
        QVERIFY(QMetaObject::invokeMethod(folder, "accept"));
        QObject *question = s.scene.object("replaceQuestion");
        QVERIFY(MainScene::waitOpened(question));
        QCOMPARE(question->property("title").toString(), QString("Replace device_ESP8266.zoz and Hall.json?"));
        QCOMPARE(s.scene.shown("replaceQuestionDetail")->property("text").toString(),
                 "Files of these names already exist in \u201cHall\u201d. Replacing them overwrites their content.");
        // The question takes the keyboard some time after it opens. Waiting for it here makes the
        // Return that follows go to "Cancel" and nowhere else.
        QTRY_COMPARE(s.scene.window()->activeFocusItem(), s.scene.item("keepFileButton"));
        s.scene.key(Qt::Key_Return);
        QVERIFY(MainScene::waitClosed(question));
        QTRY_VERIFY(folder->property("visible").toBool());
        for (const char *name : {"Hall/device_ESP8266.zoz", "Hall/Hall.json"})
            QCOMPARE(readAll(path(name)), QByteArray("OLD CONTENT"));
        QCOMPARE(notices.size(), 0);

        // The picker that came back is still in use, so the same folder can be accepted again
        // without a new Save Both Files.
        QVERIFY(QMetaObject::invokeMethod(folder, "accept"));
        QVERIFY(MainScene::waitOpened(question));
        s.scene.click(s.scene.item("replaceFileButton"));
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), QString("Saved to \"Hall\" folder"));
        // Reading the new file back shows a whole widget file; for the encrypted one it is enough
        // that the old content is gone.
        QVERIFY(readWidgetFile(view(readAll(path("Hall/Hall.json")))).file);
        QVERIFY(readAll(path("Hall/device_ESP8266.zoz")) != "OLD CONTENT");
    }

    // The replace question of every save: "Cancel" is its default button, and Return or Enter
    // presses it: the file stays as it was and the save dialog comes back. Space still presses
    // the button that has the keyboard.
    void returnKeepsTheFile_data()
    {
        // Return and Enter are different key codes in Qt, the second belonging to the number pad,
        // so each has its own row.
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void returnKeepsTheFile()
    {
        QFETCH(int, key);
        QVERIFY(writeAll(path("device_ESP8266.zoz"), "OLD CONTENT"));
        DialogScene s(m_dir.path());
        QVERIFY(s.scene.ready());
        s.scene.state().saveZozFile();
        QObject *save = s.scene.object("saveFileDialog");
        QTRY_VERIFY(save->property("visible").toBool());
        QVERIFY(QMetaObject::invokeMethod(save, "accept"));
        QObject *question = s.scene.object("replaceQuestion");
        QVERIFY(MainScene::waitOpened(question));
        QQuickItem *keep = s.scene.item("keepFileButton");
        QTRY_COMPARE(s.scene.window()->activeFocusItem(), keep);
        // The highlight has to sit on the button Return presses; on "Replace" it would invite the
        // user to overwrite by mistake.
        QVERIFY(keep->property("highlighted").toBool());
        QVERIFY(!s.scene.item("replaceFileButton")->property("highlighted").toBool());
        s.scene.key(key);
        QVERIFY(MainScene::waitClosed(question));
        QTRY_VERIFY(save->property("visible").toBool());
        QCOMPARE(readAll(path("device_ESP8266.zoz")), QByteArray("OLD CONTENT"));
    }

    // Save Both Files into a folder that has no subfolders: "Choose" takes the folder shown.
    void folderWithoutSubfoldersCanBeChosen()
    {
        // The scene works in this empty folder and not in `m_dir`, so fixture.zoz is out of sight
        // and the picker has no entry to select.
        QVERIFY(QDir().mkpath(path("empty")));
        DialogScene s(path("empty"));
        QVERIFY(s.scene.ready());
        s.scene.state().setNameText("Hall");
        s.scene.state()._saveBoth();
        QObject *folder = s.scene.object("folderDialog");
        QTRY_VERIFY(folder->property("visible").toBool());
        QQuickItem *choose = s.button("Choose");
        QVERIFY(choose);
        // Nothing can be selected in the list, so the button has to become usable on the strength
        // of the folder shown alone.
        QTRY_VERIFY(choose->isEnabled());
        s.scene.click(choose);
        QTRY_VERIFY(QFile::exists(path("empty/Hall/Hall.json")));
        QVERIFY(QFile::exists(path("empty/Hall/device_ESP8266.zoz")));
    }

    void qmlDialogsHostLoads()
    {
        QmlFileDialogs dialogs(nullptr);
        QmlFileDialogs::setInstance(&dialogs);
        QQmlEngine engine;
        // QML modules compiled into the program lie under this resource path, and the engine needs
        // it to find DazUvezer.
        engine.addImportPath("qrc:/qt/qml");
        // In a window, as the main window holds it: the dialogs open over their window.
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport DazUvezer\nWindow { FileDialogsHost {} }", QUrl());
        // Declared after the engine and the component, so the window is destroyed before them.
        std::unique_ptr<QObject> host(component.create());
        QVERIFY2(host, qPrintable(component.errorString()));
        QObject *open = host->findChild<QObject *>("openFileDialog");
        QVERIFY(open);
        // Starts with a word that is not empty, so that the empty text after reject proves the
        // callback ran; an untouched variable would still say "none".
        QString chosen = "none";
        dialogs.openFile(".json", [&chosen](const QString &path) { chosen = path; });
        QCOMPARE(open->property("nameFilters").toStringList(), QStringList({"JSON files (*.json)"}));
        QVERIFY(open->property("visible").toBool());
        QVERIFY(QMetaObject::invokeMethod(open, "reject"));
        QCOMPARE(chosen, QString());
        // The chosen file comes back as a local path; the proposal is in the working folder.
        QObject *save = host->findChild<QObject *>("saveFileDialog");
        QVERIFY(save);
        dialogs.saveFile("device_ESP32.zoz", [&chosen](const QString &path) { chosen = path; });
        QCOMPARE(save->property("selectedFile").toUrl().fileName(), QStringLiteral("device_ESP32.zoz"));
        QVERIFY(save->property("visible").toBool());
        QVERIFY(QMetaObject::invokeMethod(save, "accept")); // the proposed name, as it stands
        // Only the path is handed back: the dialogs write nothing themselves, saving is up to the
        // caller.
        QCOMPARE(chosen, QDir::current().filePath("device_ESP32.zoz"));
        QmlFileDialogs::setInstance(nullptr);
    }
};

// Supplies main() with an application object, which the QML windows need. The class with Q_OBJECT
// is defined in this .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TestFiles)
#include "test_files.moc"
