#pragma once
#include <QByteArray>
#include <QDateTime>

// A station log of a realistic shift for the yield's picture: passes spread over the shift on
// four ports of two adapters, mostly done, with flasher failures, a board that never
// answered, a board reworked after its upload failed, and a pass the operator stopped.
namespace demoshift {

// Passes in the shift, and the done ones among them.
inline constexpr int passes = 72;
inline constexpr int done = 58;

// The log's text (with its header) of a shift from `since` to `until`.
QByteArray log(const QDateTime &since, const QDateTime &until);

} // namespace demoshift
