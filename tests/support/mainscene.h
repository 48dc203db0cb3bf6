#pragma once
#include "configstate.h"

#include <QPointF>
#include <QString>

#include <functional>
#include <memory>

class ProductionLineModel;
class QObject;
class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;

// The real main window loaded offscreen with a ConfigState over the given adapters, and the
// small moves a user makes on it. Load the DazUvezer plugin in the test (Q_IMPORT_QML_PLUGIN).
class MainScene
{
public:
    explicit MainScene(PlatformServices services = {});
    ~MainScene();
    MainScene(const MainScene &) = delete;
    MainScene &operator=(const MainScene &) = delete;

    // False when the window did not load or show.
    bool ready() const { return m_window != nullptr; }
    ConfigState &state() { return *m_state; }
    QQuickWindow *window() const { return m_window; }

    // The object with this objectName: a shown item first (popup contents included), then
    // any object of the scene (closed popups).
    QObject *object(const QString &name) const;
    QQuickItem *item(const QString &name) const;
    // The item with this objectName only while it is on screen.
    QQuickItem *shown(const QString &name) const;
    // The shown item with this objectName inside `root`.
    static QQuickItem *itemIn(QQuickItem *root, const QString &name);
    // The entry of the item list at `index`.
    QQuickItem *entry(int index) const;
    // Taps the entry at `index`; the pin editor once it has opened, or null.
    QObject *openPinEditorOn(int index);
    // The open pin editor's row with this label, or null.
    QQuickItem *pinRow(const QString &label) const;
    // Opens the drawer, then the device history from it; the history once it has opened, or null.
    QObject *openDeviceHistory();
    // Opens the drawer, then the Production line from it; the line's model once the view has
    // opened, or null.
    ProductionLineModel *openProductionLine();

    // Waits until the popup has finished opening or closing.
    static bool waitOpened(QObject *popup);
    static bool waitClosed(QObject *popup);

    void click(QQuickItem *item, QPointF offset = {-1, -1});
    void clickAt(QPointF scenePoint);
    // Presses on the item until `until` holds (the press-and-hold fired), then releases.
    bool longPress(QQuickItem *item, const std::function<bool()> &until);
    // Turns the mouse wheel over the item's middle; positive notches scroll towards the top.
    void wheel(QQuickItem *item, int notches);
    void type(const QString &text);
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

private:
    std::unique_ptr<ConfigState> m_state;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};
