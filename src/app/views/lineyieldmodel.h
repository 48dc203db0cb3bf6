#pragma once
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class ConfigState;
class LineYield;
class ProductionLineModel;
Q_MOC_INCLUDE("productionlinemodel.h")

// The line's yield for the Production line's panel: first-pass yield, boards per hour and the
// failures by stage, port and adapter, as figures, words and bars. The counting is
// LineYield's; this model picks the shift and the station, follows the line's batch and says
// where the figures come from.
class LineYieldModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The Production line whose batch's passes count the figures again as they end.
    Q_PROPERTY(ProductionLineModel *line READ line WRITE setLine NOTIFY lineChanged)
    // The panel shows: counted at once, then once a minute.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    // The shift's start as a local time of day ("06:00": the last 06:00 gone by); "" counts
    // the passes since the view opened. A text that is no time changes nothing.
    Q_PROPERTY(QString shiftStart READ shiftStart WRITE setShiftStart NOTIFY shiftChanged)
    // A shared registry is set: the whole line's passes may be counted.
    Q_PROPERTY(bool lineAvailable READ lineAvailable NOTIFY lineAvailableChanged)
    // The whole line's passes rather than this station's (with a shared registry).
    Q_PROPERTY(bool wholeLine READ wholeLine WRITE setWholeLine NOTIFY shiftChanged)
    Q_PROPERTY(bool counting READ counting NOTIFY countingChanged)

    // "87.5%", or "—" before the first pass.
    Q_PROPERTY(QString yieldFigure READ yieldFigure NOTIFY figuresChanged)
    // "(7 of 8)": the first passes done of all first passes.
    Q_PROPERTY(QString yieldDetail READ yieldDetail NOTIFY figuresChanged)
    // Both as one sentence: "First-pass yield 87.5%  (7 of 8)".
    Q_PROPERTY(QString yieldText READ yieldText NOTIFY figuresChanged)
    Q_PROPERTY(int doneLastHour READ doneLastHour NOTIFY figuresChanged)
    // Boards done per hour over the shift, one decimal ("9.4"), or "—" for a shift under a minute.
    Q_PROPERTY(QString shiftRate READ shiftRate NOTIFY figuresChanged)
    // "12 boards in the last hour, 9.4 per hour over the shift".
    Q_PROPERTY(QString rateText READ rateText NOTIFY figuresChanged)
    // "8 passes: 6 done, 1 failed, 1 stopped".
    Q_PROPERTY(QString passesText READ passesText NOTIFY figuresChanged)
    // The bars, oldest hour first or most failures first: each a map of "label", "count",
    // "share" (of the longest bar, 0 to 1) and "name" (what a screen reader says of it).
    Q_PROPERTY(QVariantList hourBars READ hourBars NOTIFY figuresChanged)
    Q_PROPERTY(QVariantList stageBars READ stageBars NOTIFY figuresChanged)
    Q_PROPERTY(QVariantList portBars READ portBars NOTIFY figuresChanged)
    Q_PROPERTY(QVariantList adapterBars READ adapterBars NOTIFY figuresChanged)
    // Where the figures come from: "This station's log since 06:00".
    Q_PROPERTY(QString sourceText READ sourceText NOTIFY figuresChanged)
    // Why they do not come from where they should ("" when they do).
    Q_PROPERTY(QString problemText READ problemText NOTIFY figuresChanged)

public:
    explicit LineYieldModel(QObject *parent = nullptr);
    LineYieldModel(ConfigState *state, QObject *parent = nullptr);
    ~LineYieldModel() override;

    ProductionLineModel *line() const { return m_line; }
    void setLine(ProductionLineModel *line);
    bool active() const { return m_active; }
    void setActive(bool active);
    QString shiftStart() const { return m_shiftStart; }
    void setShiftStart(const QString &start);
    bool lineAvailable() const;
    bool wholeLine() const { return m_wholeLine; }
    void setWholeLine(bool whole);
    bool counting() const;

    QString yieldFigure() const;
    QString yieldDetail() const;
    QString yieldText() const;
    int doneLastHour() const;
    QString shiftRate() const;
    QString rateText() const;
    QString passesText() const;
    QVariantList hourBars() const;
    QVariantList stageBars() const;
    QVariantList portBars() const;
    QVariantList adapterBars() const;
    QString sourceText() const;
    QString problemText() const;

    // Counts the figures again now.
    Q_INVOKABLE void refresh();

    LineYield *yield() const { return m_yield; }

signals:
    void lineChanged();
    void activeChanged();
    void shiftChanged();
    void lineAvailableChanged();
    void countingChanged();
    void figuresChanged();

private:
    // The registry of the settings, once its password is known.
    void connectRegistry();
    // The window and the station for the choices now, and a count.
    void recount();
    QDateTime shiftSince() const;

    QPointer<ConfigState> m_state;
    QPointer<ProductionLineModel> m_line;
    LineYield *m_yield = nullptr;
    bool m_active = false;
    QString m_shiftStart;
    bool m_wholeLine = false;
    QString m_stationName;
    QDateTime m_openedAt = QDateTime::currentDateTimeUtc();
};
