#pragma once
#include "httpclient.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QStringList>

// The program's HTTP client over QNetworkAccessManager. The server's certificate is always
// verified against the system's authorities plus the extra CA files given here or in the
// request; there is no way to accept an unverified certificate. Redirects are not
// followed, so the credentials in the headers only ever go to the address asked for.
class NetworkHttpClient : public QObject, public HttpClient
{
    Q_OBJECT
public:
    explicit NetworkHttpClient(QStringList extraCaFiles = {}, QObject *parent = nullptr);
    ~NetworkHttpClient() override;

    void post(const Request &request, Done done) override;

private:
    QNetworkAccessManager m_network;
    QStringList m_extraCaFiles;
};
