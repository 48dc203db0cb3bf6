#pragma once
#include <QString>

#include <cstddef>

// The notices of the actions that Undo can take back.
namespace undotext {
inline QString items(std::size_t count)
{
    return count == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(count);
}
inline QString cleaned(std::size_t count)
{
    return QStringLiteral("Cleaned the list: %1 removed").arg(items(count));
}
// `position` counts from 1, as the cards do; two items may share a name, so both the prompt
// and the notice of a removal name the item by its position and its name, the same way.
inline QString removed(const QString &name, int position)
{
    return name.isEmpty() ? QStringLiteral("Removed item %1").arg(position)
                          : QStringLiteral("Removed item %1 \"%2\"").arg(position).arg(name);
}
inline QString removeQuestion(const QString &name, int position)
{
    return name.isEmpty() ? QStringLiteral("Remove item %1?").arg(position)
                          : QStringLiteral("Remove item %1 \"%2\"?").arg(position).arg(name);
}
inline QString removeAction(int position)
{
    return QStringLiteral("Remove item %1").arg(position);
}
inline QString loadedOver(const QString &fileName, std::size_t replaced)
{
    return QStringLiteral("Loaded %1 in place of %2").arg(fileName, items(replaced));
}
}
