/*
 * Passes the view's texts to free functions on std::string and brings their answers back as
 * QString. The rest turns stored or typed values into what the dialogs can show, with a fallback
 * for unreadable input. No method keeps state between calls, so they may be called in any order.
 */
#include "presentationview.h"
#include "viewtext.h"

#include "bottomnavigton.h"
#include "bytelayout.h"
#include "hex.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

QStringList texts(const std::vector<std::string> &list)
{
    QStringList out;
    for (const auto &entry : list)
        out.append(QString::fromStdString(entry));
    return out;
}

constexpr double stepMin = 0.1;
constexpr double stepMax = 1.0;

} // namespace

QStringList PresentationView::analogModeOptions()
{
    // The leading :: reaches the free list; the bare name would find this method.
    return texts(::analogModeOptions);
}

QStringList PresentationView::analogModeMenu()
{
    // Keeps the order of analogModeOptions, so an index means the same option in both lists.
    QStringList listed;
    for (const auto &option : ::analogModeOptions)
        listed.append(text(::selectorsxOption(option)));
    return listed;
}

QStringList PresentationView::valueTypeOptions()
{
    return texts(::valueTypeOptions);
}

QString PresentationView::selectorsxShown(const QString &value) const
{
    return text(::selectorsxShown(value.toStdString()));
}

QString PresentationView::selectorsxOption(const QString &option) const
{
    return text(::selectorsxOption(option.toStdString()));
}

QString PresentationView::selectorsxPassed(const QString &chosen) const
{
    return text(::selectorsxPassed(chosen.toStdString()));
}

QString PresentationView::selectorsxxxShown(const QString &value) const
{
    return text(::selectorsxxxShown(value.toStdString()));
}

QString PresentationView::selectorsxxxPassed(const QString &chosen) const
{
    return text(::selectorsxxxPassed(chosen.toStdString()));
}

int PresentationView::analogModeNumber(const QString &passed) const
{
    return ::analogModeNumber(passed.toStdString());
}

int PresentationView::analogMode(const QString &dataHex) const
{
    const auto bytes = hexStringToList(dataHex.toStdString());
    // Text that does not parse as hex falls back to voltage.
    return bytes ? byteAt(*bytes, 4) : analogmode::voltage;
}

QString PresentationView::integerText(const QString &stored) const
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(stored).hasMatch())
        return {};
    // Read as an integer: leading zeros go; a number too large for one keeps its digits.
    QString trimmed = stored;
    // The size check leaves the last digit: "007" becomes "7" and "000" becomes "0".
    while (trimmed.size() > 1 && trimmed.front() == QLatin1Char('0'))
        trimmed.remove(0, 1);
    return trimmed;
}

double PresentationView::stepValue(const QString &stored) const
{
    bool ok = false;
    const double value = stored.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return stepMax;
    return std::clamp(value, stepMin, stepMax);
}

QString PresentationView::stepText(double value) const
{
    // Clamped before rounding: 0.04 gives "0.1", where rounding alone would give "0.0".
    return QString::number(std::clamp(value, stepMin, stepMax), 'f', 1);
}

QString PresentationView::unitText(const QString &typed) const
{
    if (typed.size() <= unitLength())
        return typed;
    // Never cut a character in two.
    qsizetype cut = unitLength();
    // A high surrogate in the last kept place has its other half just past the cut, so two units
    // stay instead of three.
    if (typed.at(cut - 1).isHighSurrogate())
        --cut;
    return typed.left(cut);
}
