#include "uploadsetup.h"

#include "command.h"
#include "appsettings.h"
#include "configstate.h"
#include "credentialstore.h"
#include "filedialogs.h"
#include "itemsjson.h"
#include "jsonparse.h"
#include "keychaincredentialstore.h"
#include "networkhttpclient.h"
#include "postgresregistry.h"
#include "qtprocesslauncher.h"
#include "qtserialport.h"
#include "settingspreferencestore.h"
#include "smallfile.h"
#include "terminaltext.h"
#include "zozfile.h"

#include <QEventLoop>
#include <QMap>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace uploadsetup {

namespace {

// Reads the installation's settings and stored values, but keeps every change in memory.
class OverlayPreferenceStore : public PreferenceStore
{
public:
    explicit OverlayPreferenceStore(const PreferenceStore &base) : m_base(base) {}
    std::optional<QString> value(const QString &key) const override
    {
        const auto it = m_changes.find(key);
        return it != m_changes.end() ? *it : m_base.value(key);
    }
    bool setValue(const QString &key, const QString &value) override
    {
        m_changes.insert(key, value);
        return true;
    }
    void remove(const QString &key) override { m_changes.insert(key, std::nullopt); }

private:
    const PreferenceStore &m_base;
    QMap<QString, std::optional<QString>> m_changes;
};

// Reads through to the credential storage and says when a number of reads have answered;
// writes are kept from it, for the same reason as above.
class ReadOnlyCredentials : public CredentialStore
{
public:
    explicit ReadOnlyCredentials(CredentialStore &base) : m_base(base) {}
    std::function<void()> afterEachRead;
    void read(const QString &key, ReadDone done) override
    {
        m_base.read(key, [this, done](const ReadResult &result) {
            done(result);
            if (afterEachRead)
                afterEachRead();
        });
    }
    void write(const QString &, const QString &, WriteDone done) override { done(true); }
    void remove(const QString &, WriteDone done) override { done(true); }

private:
    CredentialStore &m_base;
};

// Answers the open dialog with the file given on the command line.
class GivenFile : public FileDialogs
{
public:
    QString path;
    void saveFile(const QString &, Done done) override { done(QString()); }
    void openFile(const QString &, Done done) override { done(path); }
    void pickFolder(Done done) override { done(QString()); }
};

std::string_view bytesOf(const QByteArray &bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// ITEMS is a JSON array of items or a configuration file (.zoz).
std::optional<ItemList> readItems(const QString &path, const AppSettings &settings, std::string &error)
{
    QString readError;
    const auto bytes = readSmallFile(path, &readError);
    if (!bytes) {
        error = readError.toStdString();
        return std::nullopt;
    }
    const ParsedJson parsed = parseJsonText(bytesOf(*bytes));
    if (parsed.tooDeep) { // JSON, but no item list: not worth trying as a configuration file
        error = parsed.error;
        return std::nullopt;
    }
    auto json = parsed.value;
    if (json.is_discarded()) {
        const auto plain = decryptString(bytesOf(*bytes), bytesOf(settings.zozKey), bytesOf(settings.zozIv), &error);
        if (!plain) {
            error = "neither a JSON item list nor a configuration file (" + error + ")";
            return std::nullopt;
        }
        json = parseJsonText(*plain).value;
    }
    error = "the configuration file does not hold JSON";
    return json.is_discarded() ? std::nullopt : itemsFromJson(json, &error);
}

// Runs the loop until `exit` is called or `seconds` have passed (then returns `onTimeout`).
int waitFor(QEventLoop &loop, double seconds, int onTimeout)
{
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&loop, onTimeout] { loop.exit(onTimeout); });
    timer.start(static_cast<int>(std::ceil(seconds * 1000)));
    return loop.exec();
}

std::optional<StationWork> fail(const std::string &command, const std::string &message)
{
    std::cerr << command << ": " << terminalText(message) << "\n";
    return std::nullopt;
}

const std::set<std::string> uploadValues{"--name", "--icon", "--keys", "--ca-file", "--timeout", "--registry"};
const std::set<std::string> uploadFlags{"--offline", "--json", "--verbose"};

} // namespace

std::optional<Parsed> parse(const std::string &command, const std::string &usageLine,
                            const std::vector<std::string> &args, const MoreOptions &more)
{
    const auto usageError = [&](const std::string &message) -> std::optional<Parsed> {
        std::cerr << command << ": " << terminalText(message) << "\nusage: daz-uvezer-cli " << usageLine << "\n";
        return std::nullopt;
    };
    std::set<std::string> valueNames = uploadValues;
    valueNames.insert("--port"); // only ever left without its value here
    valueNames.insert(more.values.begin(), more.values.end());
    std::set<std::string> flagNames = uploadFlags;
    flagNames.insert(more.flags.begin(), more.flags.end());
    Parsed parsed;
    std::vector<std::string> optionArgs;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--port" && i + 1 < args.size()) {
            parsed.ports.push_back(args[++i]);
        } else if (valueNames.count(args[i]) && i + 1 < args.size()) {
            optionArgs.push_back(args[i]);
            optionArgs.push_back(args[++i]);
        } else if (args[i].rfind("--", 0) == 0) {
            optionArgs.push_back(args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    const auto options = devicecli::parseOptions(command, optionArgs, valueNames, flagNames);
    if (!options)
        return std::nullopt;
    parsed.options = *options;
    devicecli::showDiagnostics(parsed.options);
    if (parsed.ports.empty() || positional.size() != 1)
        return usageError("give --port and one ITEMS file");
    parsed.items = positional.front();
    for (auto it = parsed.ports.begin(); it != parsed.ports.end(); ++it)
        if (std::find(parsed.ports.begin(), it, *it) != it)
            return usageError("--port " + *it + " is given twice");
    if (!devicecli::parseSeconds(parsed.options.value("--timeout").value_or("30")))
        return usageError("--timeout takes a number of seconds");
    return parsed;
}

struct Services::Parts {
    explicit Parts(const Parsed &parsed)
        : preferences(storedPreferences),
          http(parsed.options.value("--ca-file") ? QStringList{QString::fromStdString(*parsed.options.value("--ca-file"))}
                                                  : QStringList{}),
          credentials(keychain)
    {
        const double timeout = *devicecli::parseSeconds(parsed.options.value("--timeout").value_or("30"));
        preferences.setValue(QStringLiteral("settings/requestTimeoutSeconds"),
                             QString::number(static_cast<int>(std::ceil(timeout))));
        if (const auto registry = parsed.options.value("--registry"))
            preferences.setValue(settingskeys::registryUrl, QString::fromStdString(*registry));
    }
    SettingsPreferenceStore storedPreferences;
    OverlayPreferenceStore preferences;
    QtSerialPortProvider serialPorts;
    NetworkHttpClient http;
    GivenFile givenFile;
    KeychainCredentialStore keychain;
    ReadOnlyCredentials credentials;
    QtProcessLauncher processes;
    bool fromKeysFile = false;
};

Services::Services(const Parsed &parsed) : m_parts(std::make_unique<Parts>(parsed))
{
    m_parts->fromKeysFile = parsed.options.value("--keys").has_value();
}

Services::~Services() = default;

QString Services::sharedRegistryUrl() const
{
    return AppSettings::load(&m_parts->preferences).registryUrl;
}

PlatformServices Services::platform() const
{
    PlatformServices services;
    services.serial = &m_parts->serialPorts;
    services.preferences = &m_parts->preferences;
    services.fileDialogs = &m_parts->givenFile;
    services.http = &m_parts->http;
    services.credentials = m_parts->fromKeysFile ? nullptr : &m_parts->credentials;
    services.processes = &m_parts->processes;
    return services;
}

std::optional<StationWork> readWork(const std::string &command, const Parsed &parsed, Services &services)
{
    const auto &options = parsed.options;
    const bool online = !options.flag("--offline");
    const auto keysFile = options.value("--keys");
    // An address that can never work is said before any device is touched.
    if (const QString uri = services.sharedRegistryUrl(); !uri.isEmpty())
        if (const QString problem = PostgresRegistry::addressProblem(uri); !problem.isEmpty())
            return fail(command, problem.toStdString());
    // One state reads the settings and the credentials as the program loads them at start.
    ConfigState loader(services.platform());
    std::string error;
    const auto items = readItems(QString::fromStdString(parsed.items), loader.settings(), error);
    if (!items)
        return fail(command, parsed.items + ": " + error);

    if (online && keysFile) {
        services.m_parts->givenFile.path = QString::fromStdString(*keysFile);
        // A refused file says why (its "server", say) as a notice.
        QString refusal;
        const auto taken = QObject::connect(&loader, &ConfigState::notice, [&refusal](const QString &text) {
            if (refusal.isEmpty())
                refusal = text;
        });
        loader._pickFilekeys();
        QObject::disconnect(taken);
        if (!refusal.isEmpty())
            return fail(command, refusal.toStdString());
        if (loader.serverKey().isEmpty())
            return fail(command, *keysFile + ": no usable \"token\" in the keys file");
    } else if (online) {
        // The token and password the program stored: two reads.
        QEventLoop loop;
        int reads = 0;
        auto &credentials = services.m_parts->credentials;
        credentials.afterEachRead = [&] {
            if (++reads == 2)
                loop.exit(cliexit::ok);
        };
        loader._loadPreferences();
        const bool answered = reads >= 2 || waitFor(loop, 30, cliexit::failure) == cliexit::ok;
        credentials.afterEachRead = nullptr;
        if (!answered)
            return fail(command, "the credential store did not answer; start a Secret Service (such as "
                                 "gnome-keyring) or give the keys file with --keys");
    }
    StationWork work;
    work.items = *items;
    work.name = QString::fromStdString(options.value("--name").value_or(""));
    work.icon = QString::fromStdString(options.value("--icon").value_or("5"));
    work.online = online;
    work.timeoutSeconds = *devicecli::parseSeconds(options.value("--timeout").value_or("30"));
    work.serverKey = loader.serverKey();
    work.password = loader.password();
    work.server = loader.server();
    return work;
}

const char *const optionsHelp =
    "  --offline          send to the device only; its answer alone completes the upload\n"
    "  --name NAME        the device name (default empty: the device type)\n"
    "  --icon N           the device icon's number (default 5)\n"
    "  --keys KEYS.json   take the server token and password from this keys file (default:\n"
    "                     those the program stored in the credential store)\n"
    "  --ca-file CA.pem   trust one more certificate authority for the server\n"
    "  --timeout S        seconds given to the server (default 30); the device gets 2 s more\n"
    "  --registry URI     also record the device in this shared registry (a PostgreSQL\n"
    "                     connection URI; default the setting settings/registryUrl); a device\n"
    "                     that cannot reach it waits in registry-outbox.json, said on stderr;\n"
    "                     one it refuses is set aside in registry-outbox.refused.json, said on\n"
    "                     stderr with its reason, and the exit status is 3\n";

} // namespace uploadsetup
