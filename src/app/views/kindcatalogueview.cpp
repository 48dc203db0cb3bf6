/*
 * Builds one map per catalogue row, with the request text made in advance by addRequestJson().
 */
#include "kindcatalogueview.h"

#include "addpin.h"

#include <QVariantMap>

QVariantList KindCatalogue::rows()
{
    QVariantList list;
    for (const KindRow &row : kindCatalogue) {
        // The label is read by its length, so it needs no terminating null.
        list.append(QVariantMap{
            {QStringLiteral("label"), QString::fromUtf8(row.label.data(), qsizetype(row.label.size()))},
            {QStringLiteral("request"), QString::fromStdString(addRequestJson(row))}});
    }
    return list;
}
