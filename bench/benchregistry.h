#pragma once
#include <QByteArray>

// A registry "data.json" as uploads leave it: id, hash, the device key and the upload time,
// the times spread over an hour.
inline QByteArray registryOf(int devices)
{
    QByteArray text = "[";
    text.reserve(devices * 190 + 2);
    for (int i = 0; i < devices; ++i) {
        if (i)
            text += ',';
        const QByteArray id = QByteArray::number(1000000 + i);
        text += R"({"id":")" + id + R"(","hash":")" + QByteArray(64, 'a') + R"(","mac":")"
                + (id + "-24:0A:C4:1D:7E:50").toHex() + R"(","uploaded":"2026-03-01T14:)"
                + QByteArray::number(10 + i % 50) + R"(:09Z"})";
    }
    text += ']';
    return text;
}
