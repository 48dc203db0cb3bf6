#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The notices at the bottom of the window: one at a time, each for `duration` milliseconds,
// the others waiting in the order they were raised. The view shows `current` while `showing`.
class NoticeQueue : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(QString current READ current NOTIFY queueChanged)
    Q_PROPERTY(bool showing READ showing NOTIFY queueChanged)
    Q_PROPERTY(int waiting READ waiting NOTIFY queueChanged)

public:
    static constexpr int defaultDuration = 4000;

    explicit NoticeQueue(QObject *parent = nullptr);

    int duration() const { return m_duration; }
    void setDuration(int milliseconds);
    QString current() const { return m_current; }
    bool showing() const { return m_showing; }
    int waiting() const { return static_cast<int>(m_waiting.size()); }

    // Shows the text at once when nothing is shown, otherwise after the ones before it.
    Q_INVOKABLE void push(const QString &text);
    // Ends the shown notice early (swiped away) and shows the next one.
    Q_INVOKABLE void dismiss();

signals:
    void durationChanged();
    void queueChanged();

private:
    void showNext();

    int m_duration = defaultDuration;
    QTimer m_timer;
    QStringList m_waiting;
    QString m_current;
    bool m_showing = false;
};
