// Item lists far longer than anyone edits, wherever one enters the window: the stored work
// at start, a configuration file, a backup. Each is refused with the reason and costs
// nothing stored; and the pin warnings of a long list share their texts between the cards.
#include "addpin.h"
#include "bytelayout.h"
#include "configstate.h"
#include "fakefiledialogs.h"
#include "fakepreferencestore.h"
#include "itemsjson.h"
#include "pinanalysis.h"
#include "preferencekeys.h"
#include "saveddata.h"
#include "testfiles.h"
#include "zozfile.h"

#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const ConfigItem relayOnPin5{{"data", "0201050d00c800"}, {"name", "Switch"}, {"Icon", "71"}};

// A record as the program saves it, with `count` relays that all use GPIO 5.
QString recordWith(std::size_t count)
{
    SavedRecord work;
    work.data.assign(count, relayOnPin5);
    work.name = "Long";
    work.icon = "8";
    work.companyname = "ACME";
    return QString::fromStdString(savedDataJson(work));
}

std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

} // namespace

class TestLongLists : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    FakePreferenceStore m_prefs;
    FakeFileDialogs m_dialogs;
    std::unique_ptr<ConfigState> m_state;
    std::unique_ptr<QSignalSpy> m_notices;

    ConfigState &state() { return *m_state; }
    QStringList notices() const
    {
        QStringList texts;
        for (const QList<QVariant> &args : *m_notices)
            texts << args.first().toString();
        return texts;
    }

    // The program started on what the preference store holds.
    void start()
    {
        PlatformServices services;
        services.preferences = &m_prefs;
        services.fileDialogs = &m_dialogs;
        m_state = std::make_unique<ConfigState>(services);
        m_notices = std::make_unique<QSignalSpy>(m_state.get(), &ConfigState::notice);
        m_state->initState();
    }

private slots:
    void init()
    {
        m_prefs = FakePreferenceStore{};
        m_dialogs = FakeFileDialogs{};
    }
    void cleanup()
    {
        m_notices.reset();
        m_state.reset();
    }

    // The program starts with an empty list and says why; the stored record stays as it
    // was, and a copy kept aside outlives the next save.
    void tooLongStoredWorkStartsEmpty()
    {
        const QString record = recordWith(3000);
        m_prefs.values.insert(preferencekeys::dataseved, record);
        start();
        QVERIFY(state().data().empty());
        QCOMPARE(state().itemModel()->count(), 0);
        QCOMPARE(notices(), QStringList{
                 "The saved item list was not loaded: the list holds 3000 items, more than the 1000 a list "
                 "may hold; the saved record is kept unchanged under the setting \"dataseved_unreadable\""});
        QCOMPARE(m_prefs.values.value(preferencekeys::dataseved), record);
        QCOMPARE(m_prefs.values.value("dataseved_unreadable"), record);

        state().callback(QString::fromStdString(addRequestJson(*catalogueRow(kind::relay))));
        state().setItemName(0, "New");
        QCOMPARE(m_prefs.values.value("dataseved_unreadable"), record);

        // Started again on the same store, nothing is lost and nothing is said twice.
        m_prefs.values.insert(preferencekeys::dataseved, record);
        start();
        QCOMPARE(notices().size(), 1);
        QVERIFY(!m_prefs.values.contains("dataseved_unreadable2"));
    }

    // Up to the limit the stored list comes back whole.
    void storedWorkAtTheLimitIsLoaded()
    {
        m_prefs.values.insert(preferencekeys::dataseved, recordWith(maxListItems));
        start();
        QCOMPARE(state().data().size(), maxListItems);
        QCOMPARE(state().itemModel()->count(), int(maxListItems));
    }

    void tooLongConfigurationFileIsNotLoaded()
    {
        const ItemList mine{relayOnPin5};
        m_prefs.values.insert(preferencekeys::dataseved, recordWith(1));
        start();
        QVERIFY(state().data() == mine);
        const auto sealed = encryptString(compactJson(itemsToJson(ItemList(6000, relayOnPin5))),
                                          view(state().settings().zozKey), view(state().settings().zozIv));
        QVERIFY(sealed);
        QVERIFY(writeAll(m_dir.filePath("long.zoz"), QByteArray::fromStdString(*sealed)));
        QSignalSpy redraws(&state(), &ConfigState::changed);
        m_dialogs.answers << m_dir.filePath("long.zoz");
        state()._pickFile();
        QCOMPARE(notices(), QStringList{"Cannot load long.zoz: the list holds 6000 items, more than the 1000 a list "
                                        "may hold"});
        QVERIFY(state().data() == mine);
        QCOMPARE(redraws.size(), 0);
    }

    void tooLongBackupIsNotImported()
    {
        const QString mine = recordWith(1);
        m_prefs.values.insert(preferencekeys::dataseved, mine);
        start();
        QVERIFY(writeAll(m_dir.filePath("long.json"), recordWith(6000).toUtf8()));
        m_dialogs.answers << m_dir.filePath("long.json");
        state()._importCache();
        QCOMPARE(notices(), QStringList{"Invalid backup file: \"data\" is not a valid item list: the list holds "
                                        "6000 items, more than the 1000 a list may hold"});
        QCOMPARE(m_prefs.values.value(preferencekeys::dataseved), mine);
        QCOMPARE(state().data().size(), std::size_t(1));
    }

    // Every card of a list whose relays all use the same two pins shows the two findings
    // that name them all. The cards share those texts: what the warnings hold grows with the
    // list, not with its square. Counted in characters, never timed.
    void pinWarningsShareTheirText()
    {
        m_prefs.values.insert(preferencekeys::dataseved, recordWith(maxListItems));
        start();
        const std::vector<PinFinding> findings = analysePins(state().data(), state().ctype().toStdString());
        QCOMPARE(findings.size(), std::size_t(2)); // the output pin and the input pin
        qsizetype reasonsLength = 0;
        for (const PinFinding &finding : findings)
            reasonsLength += qsizetype(finding.reason.size());
        QVERIFY(reasonsLength > qsizetype(maxListItems) * 40);

        ItemListModel *model = state().itemModel();
        QSet<const QChar *> buffers;
        qsizetype charsHeld = 0;
        for (int row = 0; row < model->count(); ++row) {
            const QVariantList texts = model->data(model->index(row), ItemListModel::WarningsRole).toList();
            QCOMPARE(texts.size(), 2);
            for (const QVariant &shown : texts) {
                const QString text = shown.toString();
                if (!buffers.contains(text.constData())) {
                    buffers.insert(text.constData());
                    charsHeld += text.size();
                }
            }
        }
        QCOMPARE(charsHeld, reasonsLength);
    }
};

QTEST_GUILESS_MAIN(TestLongLists)
#include "test_longlists.moc"
