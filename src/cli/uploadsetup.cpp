/*
 * Prepares an upload run in three steps: parse checks the arguments, Services builds the platform
 * adapters from them, and readWork gathers the items and credentials into one StationWork. parse
 * has to come first, because the later steps use the timeout without checking it again. Options
 * that override a setting go into an in-memory layer over the stored preferences, where settings
 * loaded through the services see them. Failures are printed on stderr under the command's name
 * and come back as an empty optional.
 */
#include "uploadsetup.h"

#include "command.h"
#include "appsettings.h"
#include "credentialstore.h"
#include "itemsfile.h"
#include "keychaincredentialstore.h"
#include "keysfile.h"
#include "networkhttpclient.h"
#include "postgresregistry.h"
#include "preferencekeys.h"
#include "qtprocesslauncher.h"
#include "qtserialport.h"
#include "settingspreferencestore.h"
#include "terminaltext.h"
#include "zozsecret.h"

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
    // Keeps only a reference, so the base store must outlive this one.
    explicit OverlayPreferenceStore(const PreferenceStore &base) : m_base(base) {}
    std::optional<QString> value(const QString &key) const override
    {
        // An entry found here wins even when it holds no value: that marks a removed key, and the
        // stored value must not show through.
        const auto it = m_changes.find(key);
        return it != m_changes.end() ? *it : m_base.value(key);
    }
    bool setValue(const QString &key, const QString &value) override
    {
        m_changes.insert(key, value);
        return true;
    }
    // Records the removal instead of erasing the entry, which would bring the stored value back.
    void remove(const QString &key) override { m_changes.insert(key, std::nullopt); }

private:
    const PreferenceStore &m_base;
    QMap<QString, std::optional<QString>> m_changes;
};

// Reads through to the credential storage; writes are kept from it, for the same reason as
// above.
class ReadOnlyCredentials : public CredentialStore
{
public:
    explicit ReadOnlyCredentials(CredentialStore &base) : m_base(base) {}
    void read(const QString &key, ReadDone done) override { m_base.read(key, std::move(done)); }
    // Reports success at once, before returning, and drops the value: a later read still gives
    // what the storage holds.
    void write(const QString &, const QString &, WriteDone done) override { done(true); }
    void remove(const QString &, WriteDone done) override { done(true); }

private:
    CredentialStore &m_base;
};

// Runs the loop until `exit` is called or `seconds` have passed (then returns `onTimeout`).
int waitFor(QEventLoop &loop, double seconds, int onTimeout)
{
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&loop, onTimeout] { loop.exit(onTimeout); });
    // Rounded up to whole milliseconds, so a tiny wait such as 0.0004 s becomes 1 ms and not 0.
    timer.start(static_cast<int>(std::ceil(seconds * 1000)));
    return loop.exec();
}

// T cannot be deduced from the arguments, so callers that return something other than StationWork
// name it. The message is escaped because it can quote file names and other outside text.
template<typename T = StationWork>
std::optional<T> fail(const std::string &command, const std::string &message)
{
    std::cerr << command << ": " << terminalText(message) << "\n";
    return std::nullopt;
}

// An empty string stands for a value that was not given; an offline run leaves all three empty.
struct Credentials {
    QString serverKey;
    QString password;
    QString server;
};

// The keys file's token, and its password and host when it has them.
std::optional<Credentials> keysFileCredentials(const std::string &command, const std::string &path)
{
    std::string refusal;
    const auto read = readKeysFileAt(path, &refusal);
    if (!read)
        return fail<Credentials>(command, refusal);
    // An empty token is refused, while an absent password or server just becomes an empty string
    // below.
    if (read->token->empty())
        return fail<Credentials>(command, path + ": no usable \"token\" in the keys file");
    Credentials credentials;
    credentials.serverKey = QString::fromStdString(*read->token);
    credentials.password = QString::fromStdString(read->password.value_or(""));
    credentials.server = QString::fromStdString(read->server.value_or(""));
    return credentials;
}

// The token and password the program stored, as it reads them at start: from the credential
// store, else as an older version kept them among the preferences; the host is a preference.
std::optional<Credentials> storedCredentials(const std::string &command, CredentialStore &store,
                                             const PreferenceStore &preferences)
{
    const auto preference = [&preferences](const QString &key) { return preferences.value(key).value_or(QString()); };
    Credentials credentials;
    credentials.server = preference(preferencekeys::server);
    // The answers outlive a wait that gave up: the store may still answer later.
    struct Answers {
        // The password is asked for only after the key has been answered, so a password present
        // means the key is present too.
        std::optional<CredentialStore::ReadResult> key, password;
        // Set only while storedCredentials is waiting; null tells the callback that there is no
        // loop to end.
        QEventLoop *loop = nullptr;
    };
    const auto answers = std::make_shared<Answers>();
    // The inner read starts from the first answer and uses `store` by reference, so the store must
    // still exist when that answer comes.
    store.read(credentialkeys::serverKey, [answers, &store](const CredentialStore::ReadResult &key) {
        answers->key = key;
        store.read(credentialkeys::password, [answers](const CredentialStore::ReadResult &password) {
            answers->password = password;
            if (answers->loop)
                answers->loop->exit(cliexit::ok);
        });
    });
    // A store may answer before read returns. No loop is set at that point, so nothing would end a
    // wait started afterwards and it would last the full 30 seconds.
    if (!answers->password) {
        QEventLoop loop;
        answers->loop = &loop;
        // The callback exits the loop with ok and the timer with failure, which is how an answer
        // is told from a timeout.
        const int waited = waitFor(loop, 30, cliexit::failure);
        // The loop is a local of this block: a late answer must find null here and not a pointer
        // to a destroyed loop.
        answers->loop = nullptr;
        if (waited != cliexit::ok)
            return fail<Credentials>(command, "the credential store did not answer; start a Secret Service (such as "
                                              "gnome-keyring) or give the keys file with --keys");
    }
    // Only a missing value falls back to the old preference; a stored empty string is kept as it
    // is.
    credentials.serverKey = answers->key->value.value_or(preference(preferencekeys::oldServerKey));
    credentials.password = answers->password->value.value_or(preference(preferencekeys::oldPassword));
    return credentials;
}

// "--port" is not listed: parse adds it and also marks it as the one repeatable option.
const std::set<std::string> uploadValues{"--name", "--icon", "--keys", "--ca-file", "--timeout", "--registry"};
const std::set<std::string> uploadFlags{"--offline", "--json", "--verbose"};

} // namespace

std::optional<Parsed> parse(const std::string &command, const std::string &usageLine,
                            const std::vector<std::string> &args, const MoreOptions &more)
{
    // Returns the empty result itself, so each check can report and leave in one statement.
    const auto usageError = [&](const std::string &message) -> std::optional<Parsed> {
        std::cerr << command << ": " << terminalText(message) << "\nusage: daz-uvezer-cli " << usageLine << "\n";
        return std::nullopt;
    };
    std::set<std::string> valueNames = uploadValues;
    valueNames.insert("--port");
    valueNames.insert(more.values.begin(), more.values.end());
    std::set<std::string> flagNames = uploadFlags;
    flagNames.insert(more.flags.begin(), more.flags.end());
    // parseOptions has already reported its own errors, so nothing more is printed when it gives
    // no value.
    const auto options = devicecli::parseOptions(command, args, valueNames, flagNames, {"--port"}, true);
    if (!options)
        return std::nullopt;
    Parsed parsed;
    parsed.options = *options;
    parsed.ports = options->values("--port");
    const std::vector<std::string> &positional = options->words;
    devicecli::showDiagnostics(parsed.options);
    const bool workGivenInstead = !more.itemsInstead.empty() && options->value(more.itemsInstead);
    // With an empty itemsInstead this stays false, and exactly one ITEMS file is required.
    if (workGivenInstead) {
        if (parsed.ports.empty() || !positional.empty())
            return usageError("give --port, and no ITEMS file with " + more.itemsInstead);
    } else {
        if (parsed.ports.empty() || positional.size() != 1)
            return usageError("give --port and one ITEMS file");
        parsed.items = positional.front();
    }
    // Looks for each port among those before it: in A, B, A the third finds the first and is
    // refused. For the first port the range is empty, so find returns `it` itself.
    for (auto it = parsed.ports.begin(); it != parsed.ports.end(); ++it)
        if (std::find(parsed.ports.begin(), it, *it) != it)
            return usageError("--port " + *it + " is given twice");
    // Checked here so that Parts and readWork can dereference the parsed value; both parse the
    // same text with the same default of "30".
    if (!devicecli::parseSeconds(parsed.options.value("--timeout").value_or("30")))
        return usageError("--timeout takes a number of seconds");
    return parsed;
}

// Everything the adapters of one run need, kept together because PlatformServices only points to
// them.
struct Services::Parts {
    explicit Parts(const Parsed &parsed)
        : preferences(storedPreferences),
          http(parsed.options.value("--ca-file") ? QStringList{QString::fromStdString(*parsed.options.value("--ca-file"))}
                                                  : QStringList{}),
          credentials(keychain)
    {
        const double timeout = *devicecli::parseSeconds(parsed.options.value("--timeout").value_or("30"));
        // The setting holds whole seconds, so the timeout is rounded up: 0.5 becomes 1 and 2.1
        // becomes 3. Rounding down would turn 0.5 into 0. The value goes to the in-memory layer,
        // not to the stored settings.
        preferences.setValue(QStringLiteral("settings/requestTimeoutSeconds"),
                             QString::number(static_cast<int>(std::ceil(timeout))));
        if (const auto registry = parsed.options.value("--registry"))
            preferences.setValue(settingskeys::registryUrl, QString::fromStdString(*registry));
    }
    // Members are built in this order and destroyed in reverse. The stored preferences must stay
    // before the overlay, and the keychain before its read-only wrapper, since each wrapper refers
    // to the store it covers.
    SettingsPreferenceStore storedPreferences;
    OverlayPreferenceStore preferences;
    QtSerialPortProvider serialPorts;
    NetworkHttpClient http;
    KeychainCredentialStore keychain;
    ReadOnlyCredentials credentials;
    QtProcessLauncher processes;
    bool fromKeysFile = false;
};

Services::Services(const Parsed &parsed) : m_parts(std::make_unique<Parts>(parsed))
{
    m_parts->fromKeysFile = parsed.options.value("--keys").has_value();
}

// Defined here, where Parts is complete: the unique_ptr cannot destroy the type the header only
// declares.
Services::~Services() = default;

QString Services::sharedRegistryUrl() const
{
    // Loaded through the overlay, so an address given with --registry takes the place of the
    // stored one.
    return AppSettings::load(&m_parts->preferences).registryUrl;
}

// The pointers lead into m_parts, so the result must not be used after this Services object is
// gone.
PlatformServices Services::platform() const
{
    PlatformServices services;
    services.serial = &m_parts->serialPorts;
    services.preferences = &m_parts->preferences;
    services.http = &m_parts->http;
    // With --keys no credential store is handed on, so code given these services cannot reach the
    // keychain through them.
    services.credentials = m_parts->fromKeysFile ? nullptr : &m_parts->credentials;
    services.processes = &m_parts->processes;
    return services;
}

std::optional<StationWork> readWork(const std::string &command, const Parsed &parsed, Services &services,
                                    const Recipe *recipe)
{
    const auto &options = parsed.options;
    // A recipe decides the mode by itself; --offline counts only without one.
    const bool online = recipe ? recipe->online : !options.flag("--offline");
    const auto keysFile = options.value("--keys");
    // An address that can never work is said before any device is touched.
    if (const QString uri = services.sharedRegistryUrl(); !uri.isEmpty())
        if (const QString problem = PostgresRegistry::addressProblem(uri); !problem.isEmpty())
            return fail(command, problem.toStdString());
    // Kept as a named object because zozSecretOf takes views of the bytes it holds, which must
    // last until the items file is read.
    const AppSettings settings = AppSettings::load(&services.m_parts->preferences);
    std::string error;
    // With a recipe the items come from it and parsed.items, which may be empty, is not opened.
    const auto items = recipe ? std::optional<ItemList>(recipe->items)
                              : readItemsFile(parsed.items, ItemsFileFormat::jsonOrZoz, &error, zozSecretOf(settings));
    if (!items)
        return fail(command, error);
    Credentials credentials;
    // An offline run asks for no credentials, so it neither needs a keys file nor waits for the
    // credential store.
    if (online) {
        const auto read = keysFile ? keysFileCredentials(command, *keysFile)
                                   : storedCredentials(command, services.m_parts->credentials, services.m_parts->preferences);
        if (!read)
            return std::nullopt;
        credentials = *read;
    }
    // Flashing, baud rate and erase are not filled in here, even from a recipe: they keep
    // StationWork's defaults.
    StationWork work;
    work.items = *items;
    work.name = QString::fromStdString(recipe ? recipe->name : options.value("--name").value_or(""));
    work.icon = QString::fromStdString(recipe ? recipe->icon : options.value("--icon").value_or("5"));
    work.online = online;
    // Taken from the options even with a recipe, as are the credentials.
    work.timeoutSeconds = *devicecli::parseSeconds(options.value("--timeout").value_or("30"));
    work.serverKey = credentials.serverKey;
    work.password = credentials.password;
    work.server = credentials.server;
    return work;
}

// The defaults named here repeat literals in readWork and parse ("5" for the icon, "30" for the
// timeout), so a change to one needs the other.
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
