/*
 * Checks that the images and fonts the program refers to are compiled into its resources, and that
 * Icons turns an index given as text into an image address and a width. The same resource is
 * written in two ways: ":/" for QFile and QImage, "qrc:/" for the URLs handed to the views.
 */
#include "iconimages.h"
#include "icons.h"

#include <QFile>
#include <QImage>
#include <QtTest>

// The packaged images behind the icon table, the toolbar and the fonts.
class TestIconsAssets : public QObject
{
    Q_OBJECT
private slots:
    void everyTableImageIsPackaged()
    {
        // Valid indices are therefore 0 to 127, which viewLookup_data() probes at both ends.
        QCOMPARE(iconsSWITCH().size(), std::size_t(128));
        for (const IconEntry &entry : iconsSWITCH()) {
            const QString path = ":/" + QString::fromStdString(entry.asset);
            const QImage image(path);
            QVERIFY2(!image.isNull(), qPrintable(path));
            // 40 is the larger of the two widths Icons reports, so no image has to be scaled up to
            // reach it.
            QVERIFY2(image.width() >= 40 && image.height() >= 40, qPrintable(path));
        }
        // The table's fourth entry uses 4123.png, so no 4.png belongs in the package.
        QVERIFY(!QFile::exists(":/assets/4.png"));
    }

    void otherPackagedFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("placeholder") << ":/assets/placeholder.png";
        // Each name serves both as the row's label and as the file name put into the path.
        for (const char *name : {"broom", "plus-circle", "content-save", "download", "widgets",
                                 "widgets-outline", "folder-multiple", "menu", "fire"})
            QTest::newRow(name) << QString(":/assets/toolbar/%1.svg").arg(name);
    }

    // SVG images load too: the toolbar needs the SVG image plugin at run time.
    void otherPackagedFiles()
    {
        QFETCH(QString, path);
        QVERIFY2(!QImage(path).isNull(), qPrintable(path));
    }

    void fontsArePackaged()
    {
        QVERIFY(QFile::exists(":/fonts/Acme-Regular.ttf"));
        QVERIFY(QFile::exists(":/fonts/ABeeZee-Regular.ttf"));
    }

    void viewLookup_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QUrl>("source");
        QTest::addColumn<int>("width");
        // The file number is the index plus one, so "0" gives 1.png and "65" gives 66.png; index 3
        // is the exception.
        QTest::newRow("first") << "0" << QUrl("qrc:/assets/1.png") << 27;
        QTest::newRow("energy meter") << "3" << QUrl("qrc:/assets/4123.png") << 27;
        QTest::newRow("after the energy meter") << "4" << QUrl("qrc:/assets/5.png") << 27;
        QTest::newRow("last narrow") << "65" << QUrl("qrc:/assets/66.png") << 27;
        // The width changes from 27 to 40 between index 65 and index 66.
        QTest::newRow("first wide") << "66" << QUrl("qrc:/assets/67.png") << 40;
        QTest::newRow("last") << "127" << QUrl("qrc:/assets/128.png") << 40;
        // An index outside the table, or text that is no number, yields the placeholder at the
        // narrow width instead of an error.
        QTest::newRow("past the end") << "128" << Icons::placeholder() << 27;
        QTest::newRow("negative") << "-1" << Icons::placeholder() << 27;
        QTest::newRow("not a number") << "lamp" << Icons::placeholder() << 27;
        QTest::newRow("empty") << "" << Icons::placeholder() << 27;
    }

    void viewLookup()
    {
        QFETCH(QString, index);
        QFETCH(QUrl, source);
        QFETCH(int, width);
        Icons icons;
        QCOMPARE(icons.source(index), source);
        QCOMPARE(icons.width(index), width);
    }

    // The list must agree with the lookup by index: position 3 carries the index "3" and the
    // exceptional image, and position 66 is the first wide one.
    void entriesListTheWholeTable()
    {
        Icons icons;
        const QVariantList entries = icons.entries();
        QCOMPARE(entries.size(), 128);
        const QVariantMap fourth = entries.at(3).toMap();
        QCOMPARE(fourth.value("index").toString(), QString("3"));
        QCOMPARE(fourth.value("source").toUrl(), QUrl("qrc:/assets/4123.png"));
        QCOMPARE(entries.at(66).toMap().value("width").toInt(), 40);
    }
};

QTEST_MAIN(TestIconsAssets)
#include "test_icons_assets.moc"
