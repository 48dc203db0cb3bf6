// A small HTTPS server for the command-line tests: prints its port, answers every request
// with the given status and body (or never, with --hold) and appends each request to the
// record file as one JSON line {"method","path","headers":{...},"body"}.
#include "testhttpsserver.h"

#include <QCoreApplication>
#include <QFile>

#include <nlohmann/json.hpp>

#include <iostream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&args](const QString &name, const QString &fallback = {}) {
        const qsizetype at = args.indexOf(name);
        return at > 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };
    TestHttpsServer server(option("--cert"), option("--key"));
    server.status = option("--status", "204").toInt();
    server.body = option("--body").toUtf8();
    server.hold = args.contains("--hold");
    const QString recordPath = option("--record");
    if (!server.listen()) {
        std::cerr << "httpsserver: cannot listen on 127.0.0.1\n";
        return 1;
    }
    QObject::connect(&server, &TestHttpsServer::requestReceived, &app, [&server, recordPath] {
        const ReceivedRequest &request = server.requests.last();
        nlohmann::ordered_json line;
        line["method"] = request.method.toStdString();
        line["path"] = request.path.toStdString();
        line["headers"] = nlohmann::ordered_json::object();
        for (auto it = request.headers.begin(); it != request.headers.end(); ++it)
            line["headers"][it.key().toStdString()] = it.value().toStdString();
        line["body"] = request.body.toStdString();
        QFile record(recordPath);
        if (record.open(QIODevice::WriteOnly | QIODevice::Append))
            record.write(QByteArray::fromStdString(line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)) + '\n');
    });
    std::cout << server.port() << std::endl;
    return app.exec();
}
