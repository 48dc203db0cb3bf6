#include "save.h"

#include "itemsjson.h"
#include "jsonparse.h"
#include "protocol.h"
#include "zozfile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

using Json = nlohmann::ordered_json;

// Where the splice goes, found by one checking pass over a registry in the form this program
// writes: a compact array of objects whose members are texts, with plain keys. Anything else
// (white space, other values, escapes in keys or in the members looked at, an element that is
// not an object, a member named twice, more members than an entry has) is left to the full
// parse, which decides; so the result is the text the full parse would write.
struct Plan {
    bool found = false;
    std::size_t objectClose = 0;     // offset of the found entry's "}"
    bool objectEmpty = true;         // the found entry has no member
    std::size_t hashBegin = 0, hashEnd = 0;          // its "hash" value, quotes included
    std::size_t uploadedBegin = 0, uploadedEnd = 0;  // its "uploaded" value
    std::size_t arrayClose = 0;      // offset of the list's "]"
    bool arrayEmpty = true;
};

// A byte a text cannot hold as it is: the quote, the backslash, a control or a non-ASCII byte.
bool needsLook(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u == '"' || u == '\\' || u < 0x20 || u >= 0x80;
}

// Whether any of the eight bytes at `p` may need a look (a rare false alarm only costs a
// byte-by-byte step).
bool eightNeedLook(const char *p)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    const std::uint64_t quote = x ^ (ones * '"'), backslash = x ^ (ones * '\\');
    return (((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | (x - ones * 0x20) | x) & highs;
}

// The first byte from `p` on that needs a look, eight at a time: ids, hashes and MACs are
// plain ASCII, and this scan is most of the time a registry update takes.
const char *plainRunEnd(const char *p, const char *end)
{
    for (;;) {
        while (end - p >= 8 && !eightNeedLook(p))
            p += 8;
        if (p >= end || needsLook(*p))
            return p;
        ++p;
    }
}

class Scanner
{
public:
    explicit Scanner(std::string_view text) : m_begin(text.data()), m_p(text.data()), m_end(text.data() + text.size())
    {
    }

    std::optional<Plan> plan(std::string_view id)
    {
        Plan plan;
        space();
        if (!take('['))
            return std::nullopt;
        space();
        if (m_p < m_end && *m_p == ']') {
            plan.arrayClose = offset();
            ++m_p;
        } else {
            for (;;) {
                if (!object(id, plan))
                    return std::nullopt;
                plan.arrayEmpty = false;
                space();
                if (m_p >= m_end)
                    return std::nullopt;
                if (*m_p == ']') {
                    plan.arrayClose = offset();
                    ++m_p;
                    break;
                }
                if (!take(','))
                    return std::nullopt;
                space();
            }
        }
        if (m_p != m_end || m_spaced)
            return std::nullopt;
        return plan;
    }

private:
    std::size_t offset() const { return static_cast<std::size_t>(m_p - m_begin); }

    // The program writes no white space; a file with some is rewritten compact by the full parse.
    void space()
    {
        if (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            m_spaced = true;
    }

    bool take(char c)
    {
        if (m_p >= m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }

    bool object(std::string_view id, Plan &plan)
    {
        if (!take('{'))
            return false;
        space();
        bool empty = true;
        bool matches = false;
        // An entry has four members; more, or one named twice (which the full parse would
        // merge), is not this program's form.
        constexpr int mostMembers = 8;
        std::string_view keys[mostMembers];
        int members = 0;
        std::size_t hashBegin = 0, hashEnd = 0, uploadedBegin = 0, uploadedEnd = 0;
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
        } else {
            for (;;) {
                const char *keyBegin = m_p;
                bool escaped = false;
                if (!string(escaped) || escaped)
                    return false;
                const std::string_view key(keyBegin + 1, static_cast<std::size_t>(m_p - keyBegin - 2));
                if (members == mostMembers || std::find(keys, keys + members, key) != keys + members)
                    return false;
                keys[members++] = key;
                space();
                if (!take(':'))
                    return false;
                space();
                const std::size_t valueBegin = offset();
                bool valueIsText = false;
                escaped = false;
                if (!value(valueIsText, escaped))
                    return false;
                const std::size_t valueEnd = offset();
                if (key == "id" || key == "hash" || key == "uploaded") {
                    if (escaped)
                        return false;
                    if (key == "id") {
                        matches = valueIsText
                                  && std::string_view(m_begin + valueBegin + 1, valueEnd - valueBegin - 2) == id;
                    } else if (key == "hash") {
                        hashBegin = valueBegin;
                        hashEnd = valueEnd;
                    } else {
                        uploadedBegin = valueBegin;
                        uploadedEnd = valueEnd;
                    }
                }
                empty = false;
                space();
                if (m_p < m_end && *m_p == '}') {
                    ++m_p;
                    break;
                }
                if (!take(','))
                    return false;
                space();
            }
        }
        if (matches && !plan.found) {
            plan.found = true;
            plan.objectClose = offset() - 1;
            plan.objectEmpty = empty;
            plan.hashBegin = hashBegin;
            plan.hashEnd = hashEnd;
            plan.uploadedBegin = uploadedBegin;
            plan.uploadedEnd = uploadedEnd;
        }
        return true;
    }

    // Only texts: whatever else a value is, the full parse writes it in its own form.
    bool value(bool &isText, bool &escaped)
    {
        isText = true;
        return string(escaped);
    }

    // A JSON text with its quotes; its bytes must be UTF-8 as the full parse requires. A
    // \u escape (which may pair surrogates) is left to the full parse.
    bool string(bool &escaped)
    {
        if (!take('"'))
            return false;
        for (;;) {
            m_p = plainRunEnd(m_p, m_end);
            if (m_p >= m_end)
                return false;
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                escaped = true;
                ++m_p;
                // The escapes the program's writer makes; others are rewritten by the full parse.
                if (m_p >= m_end || !std::strchr("\"\\bfnrt", *m_p) || *m_p == '\0')
                    return false;
                ++m_p;
                continue;
            }
            if (!utf8Sequence())
                return false;
        }
    }

    // One multi-byte UTF-8 sequence, checked as configuration files are.
    bool utf8Sequence()
    {
        const std::size_t length = utf8SequenceLength({m_p, static_cast<std::size_t>(m_end - m_p)});
        m_p += length;
        return length > 0;
    }

    const char *m_begin;
    const char *m_p;
    const char *m_end;
    bool m_spaced = false;
};

std::string textJson(std::string_view text)
{
    return compactJson(Json(std::string(text)));
}

std::vector<RegistryEdit> spliceEdits(const Plan &plan, std::string_view id, std::string_view hash,
                                     std::string_view mac, std::string_view uploaded)
{
    std::vector<RegistryEdit> edits;
    if (plan.found) {
        // Members the entry lacks go after its others, hash before time, as the full
        // parse would add them.
        std::string appended;
        bool empty = plan.objectEmpty;
        const auto add = [&](std::string_view name, std::string_view value) {
            appended += (empty ? "" : ",") + textJson(name) + ":" + textJson(value);
            empty = false;
        };
        if (plan.hashEnd != 0)
            edits.push_back({plan.hashBegin, plan.hashEnd, textJson(hash)});
        else
            add("hash", hash);
        if (!uploaded.empty()) {
            if (plan.uploadedEnd != 0)
                edits.push_back({plan.uploadedBegin, plan.uploadedEnd, textJson(uploaded)});
            else
                add("uploaded", uploaded);
        }
        if (!appended.empty())
            edits.push_back({plan.objectClose, plan.objectClose, std::move(appended)});
    } else {
        Json entry = Json::object();
        entry["id"] = std::string(id);
        entry["hash"] = std::string(hash);
        entry["mac"] = std::string(mac);
        if (!uploaded.empty())
            entry["uploaded"] = std::string(uploaded);
        edits.push_back({plan.arrayClose, plan.arrayClose, (plan.arrayEmpty ? "" : ",") + compactJson(entry)});
    }
    std::sort(edits.begin(), edits.end(), [](const RegistryEdit &a, const RegistryEdit &b) { return a.begin < b.begin; });
    return edits;
}

std::string applyEdits(std::string_view oldText, const std::vector<RegistryEdit> &edits)
{
    std::size_t size = oldText.size();
    for (const RegistryEdit &edit : edits)
        size = size - (edit.end - edit.begin) + edit.text.size();
    std::string text;
    text.reserve(size);
    std::size_t at = 0;
    for (const RegistryEdit &edit : edits) {
        text.append(oldText.substr(at, edit.begin - at));
        text.append(edit.text);
        at = edit.end;
    }
    text.append(oldText.substr(at));
    return text;
}

} // namespace

std::optional<std::vector<RegistryEdit>> registryEdits(std::string_view oldText, std::string_view id,
                                                       std::string_view hash, std::string_view mac,
                                                       std::string_view uploaded)
{
    if (oldText.empty())
        return std::nullopt;
    const auto plan = Scanner(oldText).plan(id);
    if (!plan)
        return std::nullopt;
    return spliceEdits(*plan, id, hash, mac, uploaded);
}

RegistryUpdate updateDeviceRegistry(std::string_view oldText, std::string_view id, std::string_view hash,
                                    std::string_view mac, std::string_view uploaded)
{
    if (const auto edits = registryEdits(oldText, id, hash, mac, uploaded))
        return {applyEdits(oldText, *edits), false};
    return rewrittenDeviceRegistry(oldText, id, hash, mac, uploaded);
}

namespace {

// The text without the white space between its tokens (texts keep theirs); no value when
// there is none, or when a text is not closed. A registry that another tool wrote indented is
// then spliced as the program's own form is, in one pass, instead of being parsed whole.
std::optional<std::string> withoutSpacing(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    std::string out;
    bool spaced = false;
    std::size_t kept = 0; // the stretch from here on is still to be copied
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            // A text is passed over whole, its escapes with it.
            for (++i;; ++i) {
                i = static_cast<std::size_t>(plainRunEnd(text.data() + i, text.data() + text.size()) - text.data());
                if (i >= text.size())
                    return std::nullopt;
                if (text[i] == '"')
                    break;
                if (text[i] == '\\' && ++i == text.size())
                    return std::nullopt;
            }
            ++i;
        } else if (isSpace(c)) {
            if (!spaced) {
                spaced = true;
                out.reserve(text.size());
            }
            out.append(text.substr(kept, i - kept));
            while (i < text.size() && isSpace(text[i]))
                ++i;
            kept = i;
        } else {
            ++i;
        }
    }
    if (!spaced)
        return std::nullopt;
    out.append(text.substr(kept));
    return out;
}

} // namespace

RegistryUpdate rewrittenDeviceRegistry(std::string_view oldText, std::string_view id, std::string_view hash,
                                       std::string_view mac, std::string_view uploaded)
{
    // Only white space between tokens keeps the text from the splice: the compact text is
    // what the full parse would write, and the splice into it is too.
    if (const auto compact = withoutSpacing(oldText))
        if (const auto edits = registryEdits(*compact, id, hash, mac, uploaded))
            return {applyEdits(*compact, *edits), false};

    RegistryUpdate update;
    Json list = Json::array();
    if (!oldText.empty()) {
        Json old = std::move(parseJsonText(oldText).value);
        if (!old.is_discarded() && old.is_array())
            list = std::move(old);
        else
            update.oldTextUnreadable = true;
    }

    Json *found = nullptr;
    for (Json &entry : list) {
        if (!entry.is_object())
            return {std::nullopt, update.oldTextUnreadable};
        const auto it = entry.find("id");
        if (!found && it != entry.end() && it->is_string() && it->get_ref<const std::string &>() == id)
            found = &entry;
    }
    if (found) {
        (*found)["hash"] = std::string(hash);
        if (!uploaded.empty())
            (*found)["uploaded"] = std::string(uploaded);
    } else {
        Json entry = Json::object();
        entry["id"] = std::string(id);
        entry["hash"] = std::string(hash);
        entry["mac"] = std::string(mac);
        if (!uploaded.empty())
            entry["uploaded"] = std::string(uploaded);
        list.push_back(std::move(entry));
    }
    update.text = compactJson(list);
    return update;
}

namespace {

// Takes the entries straight from the parser's events: the tree of a large registry is never
// built (the tree parser with a depth watch slows down with every entry of a long list).
// The result is what looking the members up in the parsed tree gives: the last of repeated
// members counts, and a member that is not text is "".
class RegistryReader : public nlohmann::json_sax<Json>
{
public:
    std::vector<RegistryEntry> entries;
    bool isList = false;

    bool null() override { return value({}); }
    bool boolean(bool) override { return value({}); }
    bool number_integer(number_integer_t) override { return value({}); }
    bool number_unsigned(number_unsigned_t) override { return value({}); }
    bool number_float(number_float_t, const string_t &) override { return value({}); }
    bool string(string_t &text) override { return value(text); }
    bool binary(binary_t &) override { return value({}); }
    bool start_object(std::size_t) override
    {
        if (!open())
            return false;
        if (m_depth == 2)
            entries.emplace_back();
        return true;
    }
    bool key(string_t &name) override
    {
        m_member = m_depth == 2 ? memberNamed(name) : m_member;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override
    {
        if (m_depth == 0)
            isList = true;
        return open();
    }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    std::string *memberNamed(const std::string &name)
    {
        RegistryEntry &entry = entries.back();
        if (name == "id")
            return &entry.id;
        if (name == "hash")
            return &entry.hash;
        if (name == "mac")
            return &entry.mac;
        if (name == "uploaded")
            return &entry.uploaded;
        return nullptr;
    }
    // A list or object opens; only a list at the top is a registry.
    bool open()
    {
        if (m_depth == 0 && !isList)
            return false;
        if (m_depth == 2 && m_member) // a member that is not text
            m_member->clear();
        return ++m_depth <= maxJsonNesting;
    }
    bool close()
    {
        --m_depth;
        if (m_depth == 2)
            m_member = nullptr;
        return true;
    }
    bool value(std::string_view text)
    {
        if (m_depth == 0)
            return false; // a lone value at the top
        if (m_depth == 2 && m_member)
            m_member->assign(text);
        if (m_depth == 2)
            m_member = nullptr;
        return true;
    }

    int m_depth = 0;
    std::string *m_member = nullptr;
};

} // namespace

std::optional<std::vector<RegistryEntry>> readDeviceRegistry(std::string_view text)
{
    RegistryReader reader;
    try {
        if (!Json::sax_parse(text.begin(), text.end(), &reader) || !reader.isList)
            return std::nullopt;
    } catch (const Json::exception &) {
        return std::nullopt;
    }
    return std::move(reader.entries);
}

void sortRegistryNewestFirst(std::vector<RegistryEntry> &entries)
{
    std::reverse(entries.begin(), entries.end());
    std::stable_sort(entries.begin(), entries.end(), [](const RegistryEntry &a, const RegistryEntry &b) {
        // The times are all "YYYY-MM-DDTHH:MM:SSZ", so their text order is their time order.
        if (a.uploaded.empty() != b.uploaded.empty())
            return b.uploaded.empty();
        return a.uploaded > b.uploaded;
    });
}

std::string registryEntryMac(const RegistryEntry &entry)
{
    const std::optional<DeviceIdentity> identity = decodeDeviceKey(entry.mac);
    return identity ? identity->macaddress : std::string();
}

namespace {

// A spreadsheet may run a cell that starts with one of these as a formula (some skip a
// leading tab or CR and read on); the id and MAC are whatever the device on the line said.
constexpr std::string_view formulaStarts = "=+-@\t\r";

} // namespace

void appendCsvField(std::string &out, std::string_view rawField)
{
    std::string neutralised;
    std::string_view field = rawField;
    if (!field.empty() && formulaStarts.find(field.front()) != std::string_view::npos) {
        // The single quote makes the cell text, as spreadsheet-safe exports do.
        neutralised = "'" + std::string(field);
        field = neutralised;
    }
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

std::string_view csvFieldAsWritten(std::string_view field)
{
    if (field.size() >= 2 && field.front() == '\'' && formulaStarts.find(field[1]) != std::string_view::npos)
        field.remove_prefix(1);
    return field;
}

std::string registryCsv(const std::vector<RegistryEntry> &entries)
{
    std::string out = "id,mac,hash,uploaded\r\n";
    for (const RegistryEntry &entry : entries) {
        appendRegistryCsvFields(out, entry);
        out += "\r\n";
    }
    return out;
}

void appendRegistryCsvFields(std::string &out, const RegistryEntry &entry)
{
    appendCsvField(out, entry.id);
    out += ',';
    appendCsvField(out, entry.mac);
    out += ',';
    appendCsvField(out, entry.hash);
    out += ',';
    appendCsvField(out, entry.uploaded);
}
