// Every file the program writes, on a target that cannot take it: a read-only folder, a
// read-only file, a full disk. The old file stays whole, nothing is left behind, the user is
// told, and once the target takes writes again the work in memory gets through.
#include "configstate.h"
#include "fakefiledialogs.h"
#include "fakepreferencestore.h"
#include "filesizelimit.h"
#include "itemsjson.h"
#include "preferencekeys.h"
#include "settingspreferencestore.h"
#include "testfiles.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

namespace {

const QString workNotSaved = QStringLiteral("Cannot save the work: the settings file cannot be written");

// Hidden and system entries are listed too, so a temporary file left beside the target shows up
// even if its name starts with a dot.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Where each file goes, in a folder of its own.
QString fileName(const QString &target)
{
    if (target == "saved work")
        return QStringLiteral("DAZ Uvezer.conf");
    if (target == "registry")
        return QStringLiteral("data.json");
    if (target == "configuration")
        return QStringLiteral("device_ESP8266.zoz");
    if (target == "widget")
        return QStringLiteral("Hall.json");
    // The remaining target, "backup", ends here. For configuration, widget and backup the name is
    // only the path the fake dialog answers with; the registry name has to match what the program
    // writes in its working folder.
    return QStringLiteral("Hall_backup.json");
}

} // namespace

class TestFaultsFiles : public QObject
{
    Q_OBJECT

    QString m_startDir;

private slots:
    void initTestCase() { m_startDir = QDir::currentPath(); }
    // Runs after a failed row too, so the next row does not start in a temporary folder that has
    // already been removed.
    void cleanup() { QDir::setCurrent(m_startDir); }

    // Crosses five targets with three faults into 15 rows, such as "registry, full disk".
    void unwritableTarget_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("fault");
        for (const char *target : {"saved work", "registry", "configuration", "widget", "backup"})
            for (const char *fault : {"read-only folder", "read-only file", "full disk"})
                QTest::addRow("%s, %s", target, fault) << QString(target) << QString(fault);
    }
    void unwritableTarget()
    {
        QFETCH(QString, target);
        QFETCH(QString, fault);
        if (fault.startsWith("read-only") && geteuid() == 0)
            QSKIP("root writes through file modes; the full-disk rows fail these writes for root too");

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath("target");
        const QString file = folder + "/" + fileName(target);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir::setCurrent(folder)); // the registry lives in the working folder

        FakePreferenceStore fakePrefs;
        std::unique_ptr<SettingsPreferenceStore> settings;
        // Only this row puts the preferences in the file under test. The others use the fake
        // store, so the save that follows each item change cannot add a notice of its own to the
        // one counted below.
        if (target == "saved work")
            settings = std::make_unique<SettingsPreferenceStore>(file);
        FakeFileDialogs dialogs;
        PlatformServices services;
        services.preferences = settings ? static_cast<PreferenceStore *>(settings.get()) : &fakePrefs;
        services.fileDialogs = &dialogs;
        ConfigState state(services);
        QSignalSpy notices(&state, &ConfigState::notice);
        auto items = itemsFromJson(nlohmann::ordered_json::parse(readAll(testpaths::dataFile("upload/items.json")).toStdString()));
        QVERIFY(items);
        state.replaceItems(*items);
        state.setNameText("Hall");

        // One version of the work, written the way the program writes this file.
        const auto writeVersion = [&](const QString &version) {
            // For "saved work" this change is the whole write, and no branch below applies. The
            // registry also carries the version as its hash, and the three dialog targets queue
            // one answer for each save.
            state.setItemName(0, version); // an item change: saves the work
            if (target == "registry")
                state.saveOrUpdateJson("1937840", version, "6b6579");
            else if (target != "saved work")
                dialogs.answers << file;
            if (target == "configuration")
                state.saveZozFile();
            else if (target == "widget")
                state._savewidget();
            else if (target == "backup")
                state._exportCache();
        };
        writeVersion("First");
        const QByteArray old = readAll(file);
        QVERIFY(!old.isEmpty());
        const QStringList before = entries(folder);
        // Notices from the successful first write must not count towards the single one expected
        // from the fault.
        notices.clear();

        {
            // Empty in the read-only rows. In the full-disk row the limit lives until the closing
            // brace, so it is gone before the third write.
            std::optional<FileSizeLimit> full;
            if (fault == "full disk")
                full.emplace(16);
            if (fault == "read-only folder")
                QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
            // Replacing a file by rename needs write permission on the folder only, so this row
            // also demands that the file's own mode is respected.
            if (fault == "read-only file")
                QVERIFY(::chmod(QFile::encodeName(file).constData(), 0444) == 0);
            // Both modes are put back straight after the write and before any check: a failing
            // check returns at once, and the temporary folder could not be emptied while it is
            // read-only.
            writeVersion("Second");
            ::chmod(QFile::encodeName(folder).constData(), 0755);
            ::chmod(QFile::encodeName(file).constData(), 0644);
        }

        QCOMPARE(readAll(file), old);
        QCOMPARE(entries(folder), before);
        // Exactly one: a silent failure gives 0, a repeated report 2 or more.
        QCOMPARE(notices.size(), 1);
        const QString notice = notices.first().first().toString();
        // The saved work has one fixed text. The others name the file and then a reason that
        // depends on the fault, so only the start is compared, for example "Cannot write
        // data.json: ".
        if (target == "saved work")
            QCOMPARE(notice, workNotSaved);
        else
            QVERIFY2(notice.startsWith("Cannot write " + fileName(target) + ": "), qPrintable(notice));
        // The failed write does not roll the edit back: memory holds "Second" while the file still
        // holds "First".
        QCOMPARE(state.items().first().toMap().value("name").toString(), QString("Second"));

        // The target takes writes again: the work kept in memory goes out whole.
        notices.clear();
        writeVersion("Third");
        const QByteArray now = readAll(file);
        QVERIFY(now != old);
        // Notices of success are allowed here, only those of failure are not.
        for (const QList<QVariant> &args : notices)
            QVERIFY2(!args.first().toString().startsWith("Cannot"), qPrintable(args.first().toString()));
        if (target == "saved work") {
            // The first store is destroyed before another opens the same file, so the value is
            // read as after a restart. A missing key becomes an empty string and fails the check.
            settings.reset();
            SettingsPreferenceStore restarted(file);
            QVERIFY(restarted.value(preferencekeys::dataseved).value_or("").contains(R"("name":"Third")"));
        }
        if (target == "registry")
            QVERIFY(now.contains(R"("hash":"Third")"));
    }
};

QTEST_MAIN(TestFaultsFiles)
#include "test_faults_files.moc"
