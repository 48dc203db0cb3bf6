// JSON printed to a terminal (registry show, --json): the bytes as a text value and, when they
// are JSON, as a document. What is printed reads back as the same value and holds nothing a
// terminal acts on.
#include "shownchecks.h"
#include "terminaltext.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

void check(const Json &value)
{
    const std::string written = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    const std::string shown = terminalJson(written);
    if (!safeOnTerminal(shown))
        std::abort();
    const Json back = Json::parse(shown, nullptr, false);
    if (back.is_discarded() || back != Json::parse(written, nullptr, false))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    check(Json(bytes));
    const Json document = Json::parse(bytes, nullptr, false);
    if (!document.is_discarded())
        check(document);
    return 0;
}
