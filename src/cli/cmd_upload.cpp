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
#include "qtserialport.h"
#include "settingspreferencestore.h"
#include "smallfile.h"
#include "zozfile.h"

#include <QEventLoop>
#include <QMap>
#include <QTimer>

#include <cmath>
#include <iostream>

namespace {

const char *const usageLine = "upload --port PORT ITEMS [--offline] [--name NAME] [--icon N] [--keys KEYS.json] "
                              "[--ca-file CA.pem] [--timeout S] [--verbose]";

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
    auto json = parseJsonText(bytesOf(*bytes)).value;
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
    std::cerr << "upload: " << message << "\nusage: daz-uvezer-cli " << usageLine << "\n";
    return cliexit::usage;
}

int fail(const std::string &message)
{
    std::cerr << "upload: " << message << "\n";
    return cliexit::failure;
}

int run(const std::vector<std::string> &args)
{
    const std::set<std::string> valueNames{"--port", "--name", "--icon", "--keys", "--ca-file", "--timeout"};
    std::vector<std::string> optionArgs;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (valueNames.count(args[i]) && i + 1 < args.size()) {
            optionArgs.push_back(args[i]);
            optionArgs.push_back(args[++i]);
        } else if (args[i].rfind("--", 0) == 0) {
            optionArgs.push_back(args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    const auto options = devicecli::parseOptions("upload", optionArgs, valueNames, {"--offline", "--verbose"});
    if (!options)
        return cliexit::usage;
    devicecli::quietDiagnostics();
    devicecli::showDiagnostics(*options);
    const auto port = options->value("--port");
    if (!port || positional.size() != 1)
        return usageError("give --port and one ITEMS file");
    const auto timeout = devicecli::parseSeconds(options->value("--timeout").value_or("30"));
    if (!timeout)
        return usageError("--timeout takes a number of seconds");
    const bool online = !options->flag("--offline");
    const auto keysFile = options->value("--keys");

    SettingsPreferenceStore storedPreferences;
    OverlayPreferenceStore preferences(storedPreferences);
    preferences.setValue(QStringLiteral("settings/requestTimeoutSeconds"),
                         QString::number(static_cast<int>(std::ceil(*timeout))));
    QtSerialPortProvider ports;
    NetworkHttpClient http(options->value("--ca-file") ? QStringList{QString::fromStdString(*options->value("--ca-file"))}
                                                       : QStringList{});
    GivenFile givenFile;
    KeychainCredentialStore keychain;
    ReadOnlyCredentials credentials(keychain);
    PlatformServices services;
    services.serial = &ports;
    services.preferences = &preferences;
    services.fileDialogs = &givenFile;
    services.http = &http;
    services.credentials = keysFile ? nullptr : &credentials;
    ConfigState state(services);

    std::string error;
    const auto items = readItems(QString::fromStdString(positional.front()), state.settings(), error);
    if (!items)
        return fail(positional.front() + ": " + error);

    if (online && keysFile) {
        givenFile.path = QString::fromStdString(*keysFile);
        // A refused file says why (its "server", say) as a notice.
        QString refusal;
        const auto taken = QObject::connect(&state, &ConfigState::notice, [&refusal](const QString &text) {
            if (refusal.isEmpty())
                refusal = text;
        });
        state._pickFilekeys();
        QObject::disconnect(taken);
        if (!refusal.isEmpty())
            return fail(refusal.toStdString());
        if (state.serverKey().isEmpty())
            return fail(*keysFile + ": no usable \"token\" in the keys file");
    } else if (online) {
        // The token and password the program stored, as it loads them at start.
        QEventLoop loop;
        int reads = 0;
        credentials.afterEachRead = [&] {
            if (++reads == 2)
                loop.exit(cliexit::ok);
        };
        state._loadPreferences();
        if (reads < 2 && waitFor(loop, 30, cliexit::failure) != cliexit::ok)
            return fail("the credential store did not answer; start a Secret Service (such as "
                        "gnome-keyring) or give the keys file with --keys");
    }
    state.replaceItems(*items);
    state.setNameText(QString::fromStdString(options->value("--name").value_or("")));
    state.setIcon(QString::fromStdString(options->value("--icon").value_or("5")));
    state.setOnlinemode(online);

    state.choosePort(QString::fromStdString(*port));
    state.connectPort();
    if (state.portStatus() != QStringLiteral("Connected to ") + state.selectedPort())
        return fail(devicecli::cannotOpenPort(*port, state.portOpenError()));
    {
        // Connect asks three times a second apart; without an answer by then the upload
        // itself says "Device Not Connected!".
        QEventLoop loop;
        QObject::connect(&state, &ConfigState::keyReplyTaken, &loop, [&loop] { loop.exit(cliexit::ok); });
        waitFor(loop, 3.5, cliexit::failure);
    }

    QEventLoop loop;
    QString errorText;
    // Set by whichever answer ends the upload; it may come before the loop runs (a refusal
    // before anything is sent comes at once).
    std::optional<int> outcome;
    const auto finish = [&](int code) {
        outcome = code;
        loop.exit(code);
    };
    // Notices (a server setting that cannot be used, say) explain an error that follows.
    QObject::connect(&state, &ConfigState::notice, &loop,
                     [](const QString &text) { std::cerr << "upload: " << text.toStdString() << "\n"; });
    QObject::connect(&state, &ConfigState::completionDialog, &loop, [&](const QString &text) {
        std::cout << text.toStdString() << std::endl;
        finish(cliexit::ok);
    });
    // After a refusal or failed registration the device's own answer is still awaited, so
    // that it is recorded in data.json as the program records it.
    QObject::connect(&state, &ConfigState::errorDialog, &loop, [&](const QString &text) {
        errorText = text;
        if (state.hash().isEmpty() || state.configDone())
            finish(cliexit::failure);
    });
    QObject::connect(&state, &ConfigState::changed, &loop, [&] {
        if (!errorText.isEmpty() && state.configDone())
            finish(cliexit::failure);
    });
    state.upload();
    const int code = outcome ? *outcome : waitFor(loop, *timeout + 2, -1);
    state.closePort();
    if (code == cliexit::ok)
        return code;
    if (!errorText.isEmpty())
        return fail(errorText.toStdString());
    return fail("no \"configdone\" from the device within " + std::to_string(static_cast<int>(std::ceil(*timeout + 2)))
                + " s; check that the device runs its firmware, or give a longer --timeout");
}

const bool registered = registerCliCommand({
    "upload",
    usageLine,
    "Uploads ITEMS as the Upload button does: connects to PORT, checks the list, sends the\n"
    "configuration to the device and, unless --offline, registers the device on the server.\n"
    "Waits for the device's \"configdone\", records the device in data.json in the working\n"
    "directory and prints the completion text. Nothing the program stores is changed.\n"
    "  --port PORT        the device's serial port (daz-uvezer-cli ports lists them)\n"
    "  ITEMS              a JSON array of items (see check --help) or a configuration file (.zoz)\n"
    "  --offline          send to the device only; its answer alone completes the upload\n"
    "  --name NAME        the device name (default empty: the device type)\n"
    "  --icon N           the device icon's number (default 5)\n"
    "  --keys KEYS.json   take the server token and password from this keys file (default:\n"
    "                     those the program stored in the credential store)\n"
    "  --ca-file CA.pem   trust one more certificate authority for the server\n"
    "  --timeout S        seconds given to the server (default 30); the device gets 2 s more\n"
    "  --verbose          write the diagnostic log (each message sent, each reply) to stderr",
    "the upload did not complete: ITEMS cannot be read, PORT cannot be opened, the device\n"
    "is not connected or did not confirm with \"configdone\", the list fails the check,\n"
    "there are no usable credentials, or (online) the server refused the device or could\n"
    "not be reached; the reason is on stderr",
    run,
});

} // namespace
