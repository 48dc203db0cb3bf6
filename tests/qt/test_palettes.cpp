/*
 * Checks the colours and text styles that the DazUvezer QML module exposes, and that the bundled
 * fonts register. Qt Test runs each function ending in _data first, then calls its namesake once
 * per row. The rows carry names that are spliced into QML expressions, which evaluate() runs on
 * the one engine shared by the tests.
 */
#include "fontmaneger.h"

#include <QFontDatabase>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

// Links the module's static plugin in; without it the import inside evaluate() could not be
// resolved.
Q_IMPORT_QML_PLUGIN(DazUvezerPlugin)

// The palettes as the view meets them: each value read by name from QML.
class TestPalettes : public QObject
{
    Q_OBJECT

    QQmlEngine engine;

    // Evaluates one QML expression with the DazUvezer module imported.
    QVariant evaluate(const QString &expression)
    {
        QQmlComponent component(&engine);
        // For "ColorManager.white" the object's body becomes "property var value:
        // ColorManager.white", so a result of any type comes back as a QVariant.
        component.setData("import QtQuick\nimport DazUvezer\nQtObject { property var value: " + expression.toUtf8()
                                  + " }",
                          QUrl());
        // create() hands ownership to the caller and returns null when the source does not
        // compile.
        std::unique_ptr<QObject> object(component.create());
        if (!object) {
            qWarning() << component.errors();
            return {};
        }
        return object->property("value");
    }

private slots:
    void colours_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRgb>("argb");
        QTest::newRow("denger") << "denger" << 0xFFFF5252u;
        QTest::newRow("backgroundColor") << "backgroundColor" << 0xFFF6F7FAu;
        QTest::newRow("darkGrey") << "darkGrey" << 0xFF525252u;
        QTest::newRow("white") << "white" << 0xFFFFFFFFu;
        QTest::newRow("ZozTextColor") << "ZozTextColor" << 0xFFE05708u;
        QTest::newRow("ZozSplashColor") << "ZozSplashColor" << 0x9CE05708u;
    }

    void colours()
    {
        QFETCH(QString, name);
        QFETCH(QRgb, argb);
        const QVariant value = evaluate("ColorManager." + name);
        QVERIFY2(value.canConvert<QColor>(), qPrintable(name));
        // rgba() keeps the alpha that rgb() would drop: ZozSplashColor differs from ZozTextColor
        // only in 0x9C, 156 of 255.
        QCOMPARE(value.value<QColor>().rgba(), argb);
    }

    void textStyles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<QRgb>("argb");
        QTest::newRow("white14") << "white14" << "Acme" << 14 << 0xB3FFFFFFu;
        QTest::newRow("black14") << "black14" << "Acme" << 14 << 0xDD000000u;
        QTest::newRow("pagetitleb") << "pagetitleb" << "ABeeZee" << 16 << 0xDD000000u;
        QTest::newRow("green14") << "green14" << "Acme" << 14 << 0xFF008F0Fu;
        QTest::newRow("red18") << "red18" << "Acme" << 18 << 0xFFFF5252u;
        QTest::newRow("black12") << "black12" << "Acme" << 12 << 0xDD000000u;
        QTest::newRow("white18") << "white18" << "Acme" << 18 << 0xB3FFFFFFu;
    }

    void textStyles()
    {
        QFETCH(QString, name);
        QFETCH(QString, family);
        QFETCH(int, pixelSize);
        QFETCH(QRgb, argb);
        const QFont font = evaluate("ZOZFont." + name + ".font").value<QFont>();
        QCOMPARE(font.family(), family);
        // pixelSize() is -1 for a font sized in points, so this also holds the styles to pixel
        // sizes.
        QCOMPARE(font.pixelSize(), pixelSize);
        QCOMPARE(font.weight(), QFont::Normal);
        QCOMPARE(font.style(), QFont::StyleNormal);
        QCOMPARE(evaluate("ZOZFont." + name + ".color").value<QColor>().rgba(), argb);
    }

    // The fonts come with the program, so the styles never fall back on a machine without them.
    void bundledFontsLoad()
    {
        const BundledFonts &fonts = loadBundledFonts();
        QCOMPARE(fonts.acme, QString("Acme"));
        QCOMPARE(fonts.abeezee, QString("ABeeZee"));
        // QFont::family() returns the requested name even if no such font is installed, so only
        // the database shows that the family is present.
        QVERIFY(QFontDatabase::families().contains("Acme"));
        QVERIFY(QFontDatabase::families().contains("ABeeZee"));
    }
};

// QFontDatabase needs a QGuiApplication, which this macro creates before the tests run.
QTEST_MAIN(TestPalettes)
#include "test_palettes.moc"
