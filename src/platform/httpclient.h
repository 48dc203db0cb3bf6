#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// One HTTPS POST with request headers and a body. The answer comes later, once, through
// `done`: the status code and the body of whatever the server answered (any status), or
// an error when there was no answer (bad address, no connection, failed TLS, time-out).
class HttpClient
{
public:
    struct Request {
        QUrl url;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int timeoutSeconds = 30;
        // A certificate-authority file trusted besides the system's ("" = none).
        QString extraCaFile;
    };
    struct Answer {
        int status = 0;
        QByteArray body;
    };
    struct Result {
        std::optional<Answer> answer;
        QString error; // why there is no answer
    };
    using Done = std::function<void(const Result &result)>;

    virtual ~HttpClient() = default;
    virtual void post(const Request &request, Done done) = 0;
};
