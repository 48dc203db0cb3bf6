#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The presentation dialogs for the view: the two option pickers (`selectorsx` for the
// analog sensor's mode, `selectorsxxx` for the serial sensor's value type) and the texts
// the range dialogs open with. Stateless.
class PresentationView : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // The mode options as the picker's menu lists them.
    Q_PROPERTY(QStringList analogModeMenu READ analogModeMenu CONSTANT)
    Q_PROPERTY(QStringList valueTypeOptions READ valueTypeOptions CONSTANT)

public:
    using QObject::QObject;

    static QStringList analogModeOptions();
    static QStringList analogModeMenu();
    static QStringList valueTypeOptions();
    static int unitLength() { return 3; }

    Q_INVOKABLE QString selectorsxShown(const QString &value) const;
    QString selectorsxOption(const QString &option) const;
    Q_INVOKABLE QString selectorsxPassed(const QString &chosen) const;
    Q_INVOKABLE QString selectorsxxxShown(const QString &value) const;
    Q_INVOKABLE QString selectorsxxxPassed(const QString &chosen) const;
    Q_INVOKABLE int analogModeNumber(const QString &passed) const;

    // The analog sensor's mode (byte 4) as the dialog opens with it; 0 when unreadable.
    Q_INVOKABLE int analogMode(const QString &dataHex) const;
    // "Min" and "Max" as the range dialogs show them: the text read as an integer, in
    // decimal; empty when it is not an integer of digits only.
    Q_INVOKABLE QString integerText(const QString &stored) const;
    // The step slider's position for a stored "step": the text as a number within 0.1 to
    // 1.0 (1.0 when it is not a number), and the text a slider value is stored as.
    Q_INVOKABLE double stepValue(const QString &stored) const;
    Q_INVOKABLE QString stepText(double value) const;
    // The Unit field keeps its first three characters whenever it grows longer.
    Q_INVOKABLE QString unitText(const QString &typed) const;
};
