#pragma once
#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The program's colours, used by name from every screen element. Fixed for the whole run.
class ColorManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QColor denger READ denger CONSTANT)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor CONSTANT)
    Q_PROPERTY(QColor darkGrey READ darkGrey CONSTANT)
    Q_PROPERTY(QColor white READ white CONSTANT)
    Q_PROPERTY(QColor ZozTextColor READ zozTextColor CONSTANT)
    Q_PROPERTY(QColor ZozSplashColor READ zozSplashColor CONSTANT)

public:
    using QObject::QObject;

    static QColor denger() { return QColor::fromRgba(0xFFFF5252); }
    static QColor backgroundColor() { return QColor::fromRgba(0xFFF6F7FA); }
    static QColor darkGrey() { return QColor::fromRgba(0xFF525252); }
    static QColor white() { return QColor::fromRgba(0xFFFFFFFF); }
    // The orange of icons, buttons and the drawer header.
    static QColor zozTextColor() { return QColor::fromRgba(0xFFE05708); }
    static QColor zozSplashColor() { return QColor::fromRgba(0x9CE05708); }
};
