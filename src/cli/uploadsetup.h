#pragma once
// What upload and the commands built on it (provision) share: their options, the platform
// adapters they run on, and the work read from ITEMS and the credentials.
#include "devicecli.h"
#include "platformservices.h"
#include "recipe.h"
#include "stationwork.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace uploadsetup {

struct Parsed {
    devicecli::Options options;
    std::vector<std::string> ports;  // each --port, in the order given
    std::string items;               // the ITEMS file ("" when MoreOptions::itemsInstead gave the work)
};

// Reads upload's options, and those `more` adds, for the command `command`; usage errors are
// on stderr, with `usageLine`, and give no value.
struct MoreOptions {
    std::set<std::string> values;
    std::set<std::string> flags;
    // An option that gives the work instead of ITEMS (provision's --recipe): with it, no ITEMS.
    std::string itemsInstead;
};
std::optional<Parsed> parse(const std::string &command, const std::string &usageLine,
                            const std::vector<std::string> &args, const MoreOptions &more = {});

// The adapters of one run: the installation's settings and stored values, but every change
// kept in memory, so the command never alters what the program has stored.
class Services;
std::optional<StationWork> readWork(const std::string &command, const Parsed &parsed, Services &services,
                                    const Recipe *recipe);

class Services
{
public:
    explicit Services(const Parsed &parsed);
    ~Services();
    PlatformServices platform() const;
    // The shared registry the devices are also recorded in; "" for none.
    QString sharedRegistryUrl() const;

private:
    friend std::optional<StationWork> readWork(const std::string &, const Parsed &, Services &, const Recipe *);
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

// The work of every board: ITEMS, the name, icon and mode (or those of `recipe`, when given),
// and (online) the server token and password from the keys file or the credential store. A
// reason on stderr under the command's name, and no value, when there is none.
std::optional<StationWork> readWork(const std::string &command, const Parsed &parsed, Services &services,
                                    const Recipe *recipe = nullptr);

// The usage text of upload's own options, for the help of commands built on it.
extern const char *const optionsHelp;

} // namespace uploadsetup
