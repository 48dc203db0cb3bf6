/*
 * Orders port names by walking both strings in step, digit runs as whole numbers and other
 * characters one by one. The first difference decides; if none is found, the name that ends first
 * comes first.
 */
#include "portorder.h"

namespace {

bool isPortDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The run of digits from `at`, without its leading zeros; `at` moves past it.
QStringView portNumberAt(const QString &text, qsizetype &at)
{
    // Stops at the last zero, so "000" yields "0", not an empty run.
    while (at < text.size() && text[at] == QLatin1Char('0') && at + 1 < text.size() && isPortDigit(text[at + 1]))
        ++at;
    const qsizetype begin = at;
    while (at < text.size() && isPortDigit(text[at]))
        ++at;
    return QStringView(text).mid(begin, at - begin);
}

} // namespace

bool portBefore(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isPortDigit(a[i]) && isPortDigit(b[j])) {
            const QStringView x = portNumberAt(a, i), y = portNumberAt(b, j);
            // Compared by length first, so a long run cannot overflow: "2" precedes "10".
            if (x.size() != y.size())
                return x.size() < y.size();
            if (const int order = x.compare(y))
                return order < 0;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    if (i == a.size() && j == b.size())
        return a < b;  // the same but for leading zeros
    return i == a.size();
}
