#pragma once
#include <QByteArray>
#include <QDateTime>

// A station log of a realistic shift for the yield's picture: passes spread over the shift on
// four ports of two adapters, mostly done, with flasher failures on a worn port, boards that
// never answered, and boards reworked after their upload failed.
namespace demoshift {

// Passes in the shift: 64 of them done (two boards reworked), 8 failed.
inline constexpr int passes = 72;

// The log's text (with its header) of a shift from `since` to `until`.
QByteArray log(const QDateTime &since, const QDateTime &until);

} // namespace demoshift
