#pragma once
#include "appsettings.h"
#include "configitem.h"
#include "platformservices.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The state of the main screen: every field of the work and every operation on it.
// The view binds to its properties and calls its operations; `changed` is the redraw.
// Operations are grouped by area, each area in its own configstate_<area>.cpp.
class ConfigState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool loadingShown READ loadingShown NOTIFY changed)
    Q_PROPERTY(bool onlinemode READ onlinemode NOTIFY changed)
    Q_PROPERTY(QString ctype READ ctype NOTIFY changed)
    Q_PROPERTY(QString macaddress READ macaddress NOTIFY changed)
    Q_PROPERTY(QString deviceid READ deviceid NOTIFY changed)
    Q_PROPERTY(QString devicekey READ devicekey NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString companyname READ companyname NOTIFY changed)
    Q_PROPERTY(QString nameEditor READ nameEditor NOTIFY editorsChanged)
    Q_PROPERTY(QString companyEditor READ companyEditor NOTIFY editorsChanged)
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(bool configDone READ configDone NOTIFY changed)
    Q_PROPERTY(bool serverRegistered READ serverRegistered NOTIFY changed)
    Q_PROPERTY(bool deviceConnected READ deviceConnected NOTIFY changed)
    Q_PROPERTY(QStringList availablePorts READ availablePorts NOTIFY changed)
    Q_PROPERTY(bool portOpen READ portOpen NOTIFY changed)
    Q_PROPERTY(QString selectedPort READ selectedPort NOTIFY changed)
    Q_PROPERTY(QString portStatus READ portStatus NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(bool eraseFlash READ eraseFlash NOTIFY changed)
    Q_PROPERTY(QString selectedBaudRate READ selectedBaudRate NOTIFY changed)
    Q_PROPERTY(bool kindPanelShown READ kindPanelShown NOTIFY changed)
    Q_PROPERTY(QString serverKeyMasked READ serverKeyMasked NOTIFY changed)
    Q_PROPERTY(QString server READ server NOTIFY changed)
    Q_PROPERTY(QString hash READ hash NOTIFY changed)

public:
    explicit ConfigState(PlatformServices services = {}, QObject *parent = nullptr);
    ~ConfigState() override;

    // The QML singleton is the instance the program (or a test) created before loading QML.
    static ConfigState *create(QQmlEngine *, QJSEngine *);
    static void setInstance(ConfigState *state);
    static ConfigState *instance();

    const PlatformServices &services() const { return m_services; }
    // Installation settings, read from the preference store when the state is created.
    const AppSettings &settings() const { return m_settings; }

    // --- fields -------------------------------------------------------------------------
    bool loadingShown() const { return m_loadingShown; }
    bool onlinemode() const { return m_onlinemode; }
    QString ctype() const { return m_ctype; }
    QString macaddress() const { return m_macaddress; }
    QString deviceid() const { return m_deviceid; }
    QString devicekey() const { return m_devicekey; }
    QString name() const { return m_name; }
    QString companyname() const { return m_companyname; }
    QString nameEditor() const { return m_nameEditor; }
    QString companyEditor() const { return m_companyEditor; }
    const ItemList &data() const { return m_data; }
    QVariantList items() const;
    bool configDone() const { return m_configDone; }
    bool serverRegistered() const { return m_serverRegistered; }
    bool deviceConnected() const { return m_deviceConnected; }
    QStringList availablePorts() const { return m_availablePorts; }
    bool portOpen() const { return m_portOpen; }
    QString selectedPort() const { return m_selectedPort; }
    QString portStatus() const { return m_portStatus; }
    QString icon() const { return m_icon; }
    bool eraseFlash() const { return m_eraseFlash; }
    QString selectedBaudRate() const { return m_selectedBaudRate; }
    bool kindPanelShown() const { return m_kindPanelShown; }
    QString serverKey() const { return m_serverKey; }
    QString serverKeyMasked() const { return QString(m_serverKey.size(), QChar(0x2022)); }
    QString password() const { return m_password; }
    QString server() const { return m_server; }
    QString hash() const { return m_hash; }

    // --- screen state and saved data ----------------------------------------------------
    Q_INVOKABLE void initState();
    Q_INVOKABLE void dispose();

    // --- small screen actions -----------------------------------------------------------
    Q_INVOKABLE void setOnlinemode(bool on);
    Q_INVOKABLE void clean();
    Q_INVOKABLE void toggleKindPanel();
    Q_INVOKABLE void setNameText(const QString &text);
    Q_INVOKABLE void setCompanyText(const QString &text);
    Q_INVOKABLE void setIcon(const QString &icon);
    Q_INVOKABLE void setSelectedBaudRate(const QString &rate);
    Q_INVOKABLE void setEraseFlash(bool erase);

    // --- serial link, device protocol, flasher (configstate_serial.cpp, configstate_flasher.cpp)
    // (end serial)

    // --- saved work and credentials (configstate_saved.cpp) ---------------------------
    // (end saved)

    // --- items: adding, pin editor, presentation, removal (configstate_items.cpp) -----
    // (end items)

    // --- upload and registration (configstate_upload.cpp) -----------------------------
    // (end upload)

    // --- files: configuration, widget, backup, keys (configstate_files.cpp) -----------
    // (end files)

signals:
    // The redraw: every operation that changes a shown field ends with it.
    void changed();
    // The Device Name and Company Name fields take new text (load, import).
    void editorsChanged();
    // Completion dialog (green title), error dialog (red title), bottom notice.
    void completionDialog(const QString &text);
    void errorDialog(const QString &text);
    void notice(const QString &text);

private:
    PlatformServices m_services;
    AppSettings m_settings;

    bool m_loadingShown = false;
    bool m_onlinemode = true;
    QString m_ctype = QStringLiteral("ESP8266");
    QString m_macaddress;
    QString m_deviceid;
    QString m_devicekey;
    QString m_name;
    QString m_companyname = QStringLiteral("RIR Ivara");
    QString m_nameEditor;
    QString m_companyEditor;
    ItemList m_data;
    bool m_configDone = false;
    bool m_serverRegistered = false;
    bool m_deviceConnected = false;
    QStringList m_availablePorts;
    bool m_portOpen = false;
    QString m_selectedPort;
    QString m_portStatus;
    QString m_icon = QStringLiteral("5");
    bool m_eraseFlash = false;
    QString m_selectedBaudRate = QStringLiteral("115200");
    bool m_kindPanelShown = false;
    QString m_serverKey;
    QString m_password;
    QString m_server;
    QString m_hash;

    // --- private members by area; each area adds its own below its marker -------------
    // serial:
    // saved:
    // items:
    // upload:
    // files:
};
