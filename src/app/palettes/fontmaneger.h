#pragma once
#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <utility>

// One text style of the palette: the font and the colour it is drawn in.
class ZozTextStyle
{
    Q_GADGET
    QML_VALUE_TYPE(zozTextStyle)
    Q_PROPERTY(QFont font READ font CONSTANT)
    Q_PROPERTY(QColor color READ color CONSTANT)

public:
    ZozTextStyle() = default;
    ZozTextStyle(QFont font, QColor color) : m_font(std::move(font)), m_color(color) {}

    QFont font() const { return m_font; }
    QColor color() const { return m_color; }

private:
    QFont m_font;
    QColor m_color;
};

// The families the program ships; empty when a font could not be loaded.
struct BundledFonts {
    QString acme;
    QString abeezee;
};

// Registers the bundled Acme and ABeeZee fonts once; later calls return the first result.
const BundledFonts &loadBundledFonts();

// The program's text styles, used by name from every screen element. Fixed for the whole run.
class ZOZFont : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(ZozTextStyle white14 READ white14 CONSTANT)
    Q_PROPERTY(ZozTextStyle black14 READ black14 CONSTANT)
    Q_PROPERTY(ZozTextStyle pagetitleb READ pagetitleb CONSTANT)
    Q_PROPERTY(ZozTextStyle green14 READ green14 CONSTANT)
    Q_PROPERTY(ZozTextStyle red18 READ red18 CONSTANT)
    Q_PROPERTY(ZozTextStyle black12 READ black12 CONSTANT)
    Q_PROPERTY(ZozTextStyle white18 READ white18 CONSTANT)

public:
    using QObject::QObject;

    static ZozTextStyle white14();
    static ZozTextStyle black14();
    static ZozTextStyle pagetitleb();
    static ZozTextStyle green14();
    static ZozTextStyle red18();
    static ZozTextStyle black12();
    static ZozTextStyle white18();
};
