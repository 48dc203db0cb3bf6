import QtQuick

// A row that spreads its parts over its whole width with equal space between them. Parts
// that are hidden or have no width take no place, as in any Row.
Row {
    id: row

    spacing: {
        let used = 0
        let parts = 0
        for (let i = 0; i < row.children.length; ++i) {
            const part = row.children[i]
            if (part.visible && part.width > 0) {
                used += part.width
                ++parts
            }
        }
        return parts > 1 ? Math.max(0, (row.width - used) / (parts - 1)) : 0
    }
}
