// upload: the whole upload as the Upload button does it, against a real device and server.
#include "command.h"
#include "configstate.h"
#include "credentialstore.h"
#include "devicecli.h"
#include "filedialogs.h"
#include "itemsjson.h"
#include "jsonparse.h"
#include "keychaincredentialstore.h"
#include "networkhttpclient.h"
#include "outboxdelivery.h"
#include "postgresregistry.h"
#include "qtserialport.h"
#include "settingspreferencestore.h"
#include "smallfile.h"
#include "terminaltext.h"
#include "zozfile.h"

#include <nlohmann/json.hpp>

#include <QEventLoop>
#include <QMap>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <memory>

namespace {

const char *const usageLine = "upload --port PORT [--port PORT...] ITEMS [--offline] [--name NAME] [--icon N] "
                              "[--keys KEYS.json] [--ca-file CA.pem] [--timeout S] [--registry URI] [--json] [--verbose]";

// A completed upload whose device data.json does not hold.
constexpr int notRecordedStatus = 3;

// Reads the installation's settings and stored values, but keeps every change in memory:
// the command never alters what the program has stored.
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

int usageError(const std::string &message)
{
    std::cerr << "upload: " << terminalText(message) << "\nusage: daz-uvezer-cli " << usageLine << "\n";
    return cliexit::usage;
}

int fail(const std::string &message)
{
    std::cerr << "upload: " << terminalText(message) << "\n";
    return cliexit::failure;
}

// One port's upload: its own link, identity and upload, driven by the events of its state;
// all of them share the one event loop of the process.
struct PortUpload {
    std::string port;
    std::unique_ptr<ConfigState> state;
    bool started = false;      // the upload was asked for
    bool finished = false;     // completed or failed; the result is final
    bool completed = false;
    bool reported = false;     // its line is printed
    std::string result;        // the completion text or why it failed
    QString errorText;         // a refusal or failure seen while the device's answer is awaited
    // An upload may record its device more than once (device and server side, a repeated
    // "configdone"): one that landed means data.json holds the device, whatever failed
    // before or after it, since a failed recording leaves the file as it was.
    bool recorded = false;
    std::optional<std::string> recordError; // the reason the latest failed recording gave

    // Why data.json does not hold the device, when a recording of it failed and none landed.
    std::optional<std::string> notRecorded() const { return recorded ? std::nullopt : recordError; }
};

class LineUpload
{
public:
    LineUpload(std::vector<std::unique_ptr<PortUpload>> ports, double timeout, bool json)
        : m_ports(std::move(ports)), m_timeout(timeout), m_json(json)
    {
    }

    // Runs every port's upload at once; returns when all have finished.
    void run()
    {
        m_pending = m_ports.size();
        for (auto &port : m_ports)
            start(*port);
        if (m_pending > 0) // quit() before exec() would not end it
            m_loop.exec();
        // The last one is reported here, once its signal has run its course.
        for (auto &port : m_ports)
            if (port->finished && !port->reported)
                report(*port);
        if (!m_json && m_ports.size() > 1)
            printSummary();
    }

    const std::vector<std::unique_ptr<PortUpload>> &ports() const { return m_ports; }

    int exitStatus() const
    {
        const auto all = [this](auto test) { return std::all_of(m_ports.begin(), m_ports.end(), test); };
        if (!all([](const auto &p) { return p->completed; }))
            return cliexit::failure;
        return all([](const auto &p) { return p->recorded; }) ? cliexit::ok : notRecordedStatus;
    }

private:
    void start(PortUpload &p)
    {
        ConfigState &state = *p.state;
        state.choosePort(QString::fromStdString(p.port));
        state.connectPort();
        if (state.portStatus() != QStringLiteral("Connected to ") + state.selectedPort())
            return finish(p, false, devicecli::cannotOpenPort(p.port, state.portOpenError()));
        // Connect asks three times a second apart; without an answer by then the upload
        // itself says "Device Not Connected!".
        QObject::connect(&state, &ConfigState::keyReplyTaken, &state, [this, &p] { beginUpload(p); });
        QTimer::singleShot(3500, &state, [this, &p] { beginUpload(p); });
    }

    void beginUpload(PortUpload &p)
    {
        if (p.started || p.finished)
            return;
        p.started = true;
        ConfigState &state = *p.state;
        QObject::connect(&state, &ConfigState::completionDialog, &state,
                         [this, &p](const QString &text) { finish(p, true, text.toStdString()); });
        // After a refusal or failed registration the device's own answer is still awaited,
        // so that it is recorded in data.json as the program records it.
        QObject::connect(&state, &ConfigState::errorDialog, &state, [this, &p](const QString &text) {
            p.errorText = text;
            if (p.state->hash().isEmpty() || p.state->configDone())
                finish(p, false, text.toStdString());
        });
        QObject::connect(&state, &ConfigState::changed, &state, [this, &p] {
            if (!p.errorText.isEmpty() && p.state->configDone())
                finish(p, false, p.errorText.toStdString());
        });
        // Notices (a server setting that cannot be used, say) explain an error that follows.
        QObject::connect(&state, &ConfigState::notice, &state, [this, &p](const QString &text) {
            const std::string where = m_ports.size() > 1 ? p.port + ": " : std::string();
            std::cerr << "upload: " << terminalText(where + text.toStdString()) << "\n";
        });
        QObject::connect(&state, &ConfigState::deviceRecorded, &state, [&p] { p.recorded = true; });
        QObject::connect(&state, &ConfigState::deviceNotRecorded, &state,
                         [&p](const QString &error) { p.recordError = error.toStdString(); });
        state.upload();
        const int seconds = static_cast<int>(std::ceil(m_timeout + 2));
        QTimer::singleShot(seconds * 1000, &state, [this, &p, seconds] {
            finish(p, false,
                   p.errorText.isEmpty()
                       ? "no \"configdone\" from the device within " + std::to_string(seconds)
                             + " s; check that the device runs its firmware, or give a longer --timeout"
                       : p.errorText.toStdString());
        });
    }

    // The result is fixed at once; it is reported once the signal that gave it has run its
    // course (the registry is written after some completion dialogs).
    void finish(PortUpload &p, bool completed, const std::string &result)
    {
        if (p.finished)
            return;
        p.finished = true;
        p.completed = completed;
        p.result = result;
        QTimer::singleShot(0, p.state.get(), [this, &p] { settle(p); });
    }

    // Once the signal that gave the result has run its course (the registry is written after
    // some completion dialogs) and a device waiting for another program's lock on data.json
    // is recorded or given up, the port is done.
    void settle(PortUpload &p)
    {
        if (p.state->recordingPending()) {
            auto *once = new QObject(p.state.get());
            QObject::connect(p.state.get(), &ConfigState::recordingSettled, once, [this, &p, once] {
                LineUpload *line = this;
                PortUpload &port = p;
                delete once; // and with it this call's captures
                line->settle(port);
            });
            return;
        }
        // quit() only ends the loop once this call stack has returned to it.
        if (--m_pending == 0)
            m_loop.quit();
        else
            report(p);
    }

    void report(PortUpload &p)
    {
        if (p.reported)
            return;
        p.reported = true;
        p.state->closePort();
        printLine(p);
    }

    std::string resultText(const PortUpload &p) const
    {
        std::string text = p.completed ? p.result : "failed: " + p.result;
        if (const auto why = p.notRecorded())
            text += " (not recorded in data.json: " + *why + ")";
        return text;
    }

    void printLine(const PortUpload &p) const
    {
        if (m_json) {
            nlohmann::ordered_json line;
            line["port"] = p.port;
            line["deviceid"] = p.state->deviceid().toStdString();
            line["macaddress"] = p.state->macaddress().toStdString();
            line["devicekey"] = p.state->devicekey().toStdString();
            line["completed"] = p.completed;
            line["recorded"] = p.recorded;
            line["result"] = p.result;
            if (const auto why = p.notRecorded())
                line["registryError"] = *why;
            std::cout << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << std::endl;
        } else if (m_ports.size() > 1) {
            std::cout << terminalText(p.port + ": " + resultText(p)) << std::endl;
        } else {
            // One port prints as it always did: the completion text, or the reason on stderr.
            if (p.completed)
                std::cout << terminalText(p.result) << std::endl;
            else
                std::cerr << "upload: " << terminalText(p.result) << "\n";
            if (const auto why = p.notRecorded())
                std::cerr << "upload: the device was not recorded in data.json: " << terminalText(*why) << "\n";
        }
    }

    void printSummary() const
    {
        std::vector<std::array<std::string, 4>> rows{{"PORT", "DEVICE ID", "MAC", "RESULT"}};
        for (const auto &p : m_ports)
            rows.push_back({terminalText(p->port), terminalText(p->state->deviceid().toStdString()),
                            terminalText(p->state->macaddress().toStdString()), terminalText(resultText(*p))});
        std::array<std::size_t, 3> width{};
        for (const auto &row : rows)
            for (std::size_t c = 0; c < width.size(); ++c)
                width[c] = std::max(width[c], row[c].size());
        std::cout << "\n";
        for (const auto &row : rows) {
            std::string line;
            for (std::size_t c = 0; c < width.size(); ++c)
                line += row[c] + std::string(width[c] - row[c].size() + 2, ' ');
            std::cout << line << row[3] << "\n";
        }
        std::cout << std::flush;
    }

    std::vector<std::unique_ptr<PortUpload>> m_ports;
    double m_timeout;
    bool m_json;
    std::size_t m_pending = 0;
    QEventLoop m_loop;
};

int run(const std::vector<std::string> &args)
{
    devicecli::quietDiagnostics(); // the ports' lines and the table stay readable
    const std::set<std::string> valueNames{"--port", "--name", "--icon", "--keys", "--ca-file", "--timeout", "--registry"};
    std::vector<std::string> optionArgs;
    std::vector<std::string> positional;
    std::vector<std::string> portNames;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--port" && i + 1 < args.size()) {
            portNames.push_back(args[++i]);
        } else if (valueNames.count(args[i]) && i + 1 < args.size()) {
            optionArgs.push_back(args[i]);
            optionArgs.push_back(args[++i]);
        } else if (args[i].rfind("--", 0) == 0) {
            optionArgs.push_back(args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    const auto options = devicecli::parseOptions("upload", optionArgs, valueNames, {"--offline", "--json", "--verbose"});
    if (!options)
        return cliexit::usage;
    devicecli::showDiagnostics(*options);
    if (portNames.empty() || positional.size() != 1)
        return usageError("give --port and one ITEMS file");
    for (std::size_t i = 0; i < portNames.size(); ++i)
        if (std::find(portNames.begin(), portNames.begin() + static_cast<std::ptrdiff_t>(i), portNames[i])
            != portNames.begin() + static_cast<std::ptrdiff_t>(i))
            return usageError("--port " + portNames[i] + " is given twice");
    const auto timeout = devicecli::parseSeconds(options->value("--timeout").value_or("30"));
    if (!timeout)
        return usageError("--timeout takes a number of seconds");
    const bool online = !options->flag("--offline");
    const auto keysFile = options->value("--keys");

    SettingsPreferenceStore storedPreferences;
    OverlayPreferenceStore preferences(storedPreferences);
    preferences.setValue(QStringLiteral("settings/requestTimeoutSeconds"),
                         QString::number(static_cast<int>(std::ceil(*timeout))));
    if (const auto registry = options->value("--registry"))
        preferences.setValue(settingskeys::registryUrl, QString::fromStdString(*registry));
    // An address that can never work is said before any device is touched.
    if (const QString uri = AppSettings::load(&preferences).registryUrl; !uri.isEmpty())
        if (const QString problem = PostgresRegistry::addressProblem(uri); !problem.isEmpty())
            return fail(problem.toStdString());
    QtSerialPortProvider serialPorts;
    NetworkHttpClient http(options->value("--ca-file") ? QStringList{QString::fromStdString(*options->value("--ca-file"))}
                                                       : QStringList{});
    GivenFile givenFile;
    KeychainCredentialStore keychain;
    ReadOnlyCredentials credentials(keychain);
    PlatformServices services;
    services.serial = &serialPorts;
    services.preferences = &preferences;
    services.fileDialogs = &givenFile;
    services.http = &http;
    services.credentials = keysFile ? nullptr : &credentials;

    std::vector<std::unique_ptr<PortUpload>> ports;
    for (const std::string &name : portNames) {
        auto port = std::make_unique<PortUpload>();
        port->port = name;
        port->state = std::make_unique<ConfigState>(services);
        ports.push_back(std::move(port));
    }
    ConfigState &first = *ports.front()->state;

    std::string error;
    const auto items = readItems(QString::fromStdString(positional.front()), first.settings(), error);
    if (!items)
        return fail(positional.front() + ": " + error);

    if (online && keysFile) {
        givenFile.path = QString::fromStdString(*keysFile);
        // A refused file says why (its "server", say) as a notice.
        QString refusal;
        const auto taken = QObject::connect(&first, &ConfigState::notice, [&refusal](const QString &text) {
            if (refusal.isEmpty())
                refusal = text;
        });
        for (auto &port : ports)
            port->state->_pickFilekeys();
        QObject::disconnect(taken);
        if (!refusal.isEmpty())
            return fail(refusal.toStdString());
        if (first.serverKey().isEmpty())
            return fail(*keysFile + ": no usable \"token\" in the keys file");
    } else if (online) {
        // The token and password the program stored, as it loads them at start; each
        // state reads both.
        QEventLoop loop;
        std::size_t reads = 0;
        const std::size_t expected = 2 * ports.size();
        credentials.afterEachRead = [&] {
            if (++reads == expected)
                loop.exit(cliexit::ok);
        };
        for (auto &port : ports)
            port->state->_loadPreferences();
        if (reads < expected && waitFor(loop, 30, cliexit::failure) != cliexit::ok)
            return fail("the credential store did not answer; start a Secret Service (such as "
                        "gnome-keyring) or give the keys file with --keys");
        credentials.afterEachRead = nullptr;
    }
    for (auto &port : ports) {
        ConfigState &state = *port->state;
        state.replaceItems(*items);
        state.setNameText(QString::fromStdString(options->value("--name").value_or("")));
        state.setIcon(QString::fromStdString(options->value("--icon").value_or("5")));
        state.setOnlinemode(online);
    }

    const bool shared = !first.settings().registryUrl.isEmpty();
    QString sharedError;
    for (auto &port : ports)
        QObject::connect(port->state.get(), &ConfigState::sharedRegistryUnreachable,
                         [&sharedError](const QString &error) { sharedError = error; });
    LineUpload line(std::move(ports), *timeout, options->flag("--json"));
    line.run();
    // Said once for all ports; the exit status stays the upload's own.
    if (shared)
        if (const int waiting = sharedOutboxCount(sharedOutboxPath()))
            std::cerr << "upload: " << terminalText(sharedOutboxWaitingNotice(waiting).toStdString())
                      << "; daz-uvezer-cli registry sync sends them"
                      << (sharedError.isEmpty() ? std::string() : " (" + terminalText(sharedError.toStdString()) + ")")
                      << "\n";
    return line.exitStatus();
}

const bool registered = registerCliCommand({
    "upload",
    usageLine,
    "Uploads ITEMS as the Upload button does: connects to PORT, checks the list, sends the\n"
    "configuration to the device and, unless --offline, registers the device on the server.\n"
    "Waits for the device's \"configdone\", records the device in data.json in the working\n"
    "directory and prints the completion text. Nothing the program stores is changed.\n"
    "Given --port more than once, every device gets the same ITEMS at the same time, each\n"
    "with its own link, identity and registration; one that fails does not stop the others.\n"
    "A line \"PORT: RESULT\" is printed as each finishes, then a table of port, device id,\n"
    "MAC and result.\n"
    "  --port PORT        a device's serial port (daz-uvezer-cli ports lists them); repeatable\n"
    "  ITEMS              a JSON array of items (see check --help) or a configuration file (.zoz)\n"
    "  --offline          send to the device only; its answer alone completes the upload\n"
    "  --name NAME        the device name (default empty: the device type)\n"
    "  --icon N           the device icon's number (default 5)\n"
    "  --keys KEYS.json   take the server token and password from this keys file (default:\n"
    "                     those the program stored in the credential store)\n"
    "  --ca-file CA.pem   trust one more certificate authority for the server\n"
    "  --timeout S        seconds given to the server (default 30); the device gets 2 s more\n"
    "  --registry URI     also record the device in this shared registry (a PostgreSQL\n"
    "                     connection URI; default the setting settings/registryUrl); a device\n"
    "                     that cannot reach it waits in registry-outbox.json, said on stderr\n"
    "  --json             instead, one JSON object per port and line as each finishes:\n"
    "                     {\"port\",\"deviceid\",\"macaddress\",\"devicekey\",\"completed\",\n"
    "                     \"recorded\",\"result\"}; \"recorded\" says whether data.json holds the\n"
    "                     device (a refused registration still records the device's answer),\n"
    "                     and \"registryError\" why not when a recording failed and none landed\n"
    "  --verbose          write the diagnostic log (each message sent, each reply) to stderr",
    "a device's upload did not complete: ITEMS cannot be read, PORT cannot be opened, the\n"
    "device is not connected or did not confirm with \"configdone\", the list fails the\n"
    "check, there are no usable credentials, or (online) the server refused the device or\n"
    "could not be reached; the reason is on stderr (one port) or in its line\n"
    "3  every upload completed, but a device is not recorded in data.json: its key gives no\n"
    "device id, or the file cannot be read or written or holds an entry that is not an\n"
    "object (a later recording of the same device that lands makes up for a failed one)",
    run,
});

} // namespace
