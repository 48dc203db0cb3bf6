#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

// The notices at the bottom of the window: one at a time, each for `duration` milliseconds,
// the others waiting in the order they were raised. The view shows `current` while `showing`.
// A notice may carry an action ("Undo") and a tag that says what the action is for, so the
// view can offer the action only while it still applies. A notice with an action stays
// `actionDuration` at least, long enough to reach its button, and no notice goes while
// `held` (the pointer rests on it).
class NoticeQueue : public QObject
{
    Q_OBJECT

    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(int actionDuration READ actionDuration WRITE setActionDuration NOTIFY durationChanged)
    Q_PROPERTY(bool held READ held WRITE setHeld NOTIFY heldChanged)
    Q_PROPERTY(QString current READ current NOTIFY queueChanged)
    Q_PROPERTY(QString currentAction READ currentAction NOTIFY queueChanged)
    Q_PROPERTY(int currentTag READ currentTag NOTIFY queueChanged)
    Q_PROPERTY(bool showing READ showing NOTIFY queueChanged)
    Q_PROPERTY(int waiting READ waiting NOTIFY queueChanged)

public:
    static constexpr int defaultDuration = 4000;
    static constexpr int defaultActionDuration = 10000;
    // Once the pointer has left a held notice, it stays this long at least: moving off it
    // to read something else does not make it vanish at once.
    static constexpr int afterHeld = 2000;

    explicit NoticeQueue(QObject *parent = nullptr);

    int duration() const { return m_duration; }
    void setDuration(int milliseconds);
    int actionDuration() const { return m_actionDuration; }
    void setActionDuration(int milliseconds);
    bool held() const { return m_held; }
    void setHeld(bool held);
    QString current() const { return m_current.text; }
    // The label of the shown notice's action, "" when it has none.
    QString currentAction() const { return m_current.action; }
    int currentTag() const { return m_current.tag; }
    bool showing() const { return m_showing; }
    int waiting() const { return static_cast<int>(m_waiting.size()); }
    // Milliseconds before the shown notice goes by itself; -1 while held or nothing shows.
    int remainingTime() const;

    // Shows the text at once when nothing is shown, otherwise after the ones before it.
    Q_INVOKABLE void push(const QString &text);
    // Gives the notice pushed last an action: the state raises a notice and then says that
    // it can be undone.
    Q_INVOKABLE void addActionToLast(const QString &action, int tag);
    // Ends the shown notice early (swiped away, its action taken) and shows the next one.
    Q_INVOKABLE void dismiss();

signals:
    void durationChanged();
    void heldChanged();
    void queueChanged();

private:
    struct Notice {
        QString text;
        QString action;
        int tag = 0;
    };
    void showNext();
    void setTime(int &time, int milliseconds);
    // The time a notice is shown for: longer when it has an action.
    int durationOf(const Notice &notice) const;
    // Runs the shown notice's time on from `left`, unless it is held.
    void runFor(int left);

    int m_duration = defaultDuration;
    int m_actionDuration = defaultActionDuration;
    QTimer m_timer;
    // The shown notice's time left while it is held.
    int m_left = 0;
    bool m_held = false;
    QList<Notice> m_waiting;
    Notice m_current;
    bool m_showing = false;
};
