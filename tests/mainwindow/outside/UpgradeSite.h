/*
 * Builds a throwaway HTTPS update site for the upgrade tests and lets a test fill it, steer it and
 * read back what was asked of it. The UpgradeSite constructor creates the certificates and keys
 * with openssl in its own temporary folder, then starts the Python server and reads its ports from
 * the first line the server prints. Tests then place files (signed or not) under the site root,
 * write per-path behaviours into the routes file that the server reads, and parse the server's
 * request log. Construction failures only clear ok_, so callers must check Ok() before using the
 * site. The free helpers run tools, move files and wait on the event loop.
 */
#pragma once
// A local update site for the upgrade tests: a test CA and server certificate made with openssl, an
// Ed25519 signing key pair, and upgrade_server.py serving HTTPS (plus one plain HTTP port) on
// 127.0.0.1, with a log of every request.
#include "tests/common/TempDir.h"
#include "upgrade/UpgradeConfig.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qmtest {

// Converts with path::string(), so the text is in the platform's narrow encoding.
inline QString QS(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// Waits at most 60 s for the process. On a timeout it returns false without adding a test failure
// and leaves output untouched. A crash or a non-zero exit adds a gtest failure naming the command
// and its merged output.
inline bool RunTool(const QString& program, const QStringList& args, QString* output = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000)) return false;
    const QString out = QString::fromLocal8Bit(p.readAll());
    if (output) *output = out;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString() << ": " << out.toStdString();
        return false;
    }
    return true;
}

// A file that can't be opened gives an empty array, the same as an empty file.
inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first. Returns true only when the open succeeds and every byte was
// written.
inline bool WriteAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// md5sum's answer for a file (the outside digest).
inline QString Md5Sum(const QString& path) {
    QString out;
    if (!RunTool(QStringLiteral("md5sum"), {path}, &out)) return QString();
    // md5sum prints "digest  path", so the text before the first space is the digest. If the tool
    // fails, the result is empty.
    return out.section(QLatin1Char(' '), 0, 0).trimmed();
}

// Runs the event loop until Done holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    // Between two looks the event loop sleeps until an event or the next tick: processEvents alone
    // returns at once when nothing is pending, and the wait would spin a core on file reads.
    QEventLoop loop;
    QTimer tick;
    tick.setSingleShot(true);
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    // done() is checked before the deadline, so a condition that already holds succeeds even with
    // ms at 0.
    while (!done()) {
        if (t.elapsed() > ms) return false;
        // The single-shot 20 ms tick ends loop.exec(), which bounds each sleep between two checks.
        tick.start(20);
        loop.exec();
    }
    return true;
}

// One request as the server logged it, with the headers kept in the order they were received.
struct LoggedRequest {
    QString scheme;
    QString requestLine;
    QList<QPair<QString, QString>> headers;
    QString body;
    // Returns the first header whose name matches ignoring case. A missing header and an empty one
    // both give an empty string.
    QString Header(const QString& name) const {
        for (const auto& h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
        return QString();
    }
};

class UpgradeSite {
public:
    // The steps depend on each other in order: the files, then the keys, then the server, then its
    // ports.
    UpgradeSite() {
        const QString d = QS(dir_.path());
        ca_ = d + "/ca.pem";
        pub_ = d + "/sign.pub";
        signKey_ = d + "/sign.key";
        root_ = d + "/site";
        log_ = d + "/requests.log";
        routes_ = d + "/routes.json";
        // The site root and its Tessarin folder exist before the server starts, just as ClearSite
        // leaves them.
        QDir().mkpath(root_ + "/Tessarin");
        // The routes file starts as an empty JSON object, so the server never reads a missing or
        // invalid file.
        WriteAll(routes_, "{}");
        WriteAll(d + "/ca.cnf", "[req]\ndistinguished_name=dn\nprompt=no\n[dn]\nCN=Qilmora Test CA\n"
                                "[v3_ca]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                                "subjectKeyIdentifier=hash\n");
        WriteAll(d + "/srv.cnf", "[req]\ndistinguished_name=dn\nprompt=no\n[dn]\nCN=127.0.0.1\n");
        WriteAll(d + "/srv.ext",
                 "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n"
                 "subjectAltName=IP:127.0.0.1\n");
        const QString openssl = QStringLiteral("openssl");
        ok_ = RunTool(openssl, {"req", "-x509", "-config", d + "/ca.cnf", "-extensions", "v3_ca", "-newkey", "ec",
                                "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", d + "/ca.key", "-out",
                                ca_, "-days", "2"}) &&
              RunTool(openssl,
                      {"req", "-new", "-config", d + "/srv.cnf", "-newkey", "ec", "-pkeyopt",
                       "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", d + "/srv.key", "-out", d + "/srv.csr"}) &&
              RunTool(openssl, {"x509", "-req", "-in", d + "/srv.csr", "-CA", ca_, "-CAkey", d + "/ca.key",
                                "-CAcreateserial", "-out", d + "/srv.pem", "-days", "2", "-extfile", d + "/srv.ext"}) &&
              RunTool(openssl, {"genpkey", "-algorithm", "ed25519", "-out", signKey_}) &&
              RunTool(openssl, {"pkey", "-in", signKey_, "-pubout", "-out", pub_});
        // When any openssl step failed, no server is started and Ok() stays false.
        if (!ok_) return;
        server_ = std::make_unique<QProcess>();
        // stderr goes straight to the test's stderr, while stdout stays readable for the ports
        // line.
        server_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_->start(QStringLiteral("/usr/bin/python3"),
                       {QS(SourceDir() / "tests/mainwindow/outside/upgrade_server.py"), "--root", root_, "--cert",
                        d + "/srv.pem", "--key", d + "/srv.key", "--log", log_, "--routes", routes_});
        ok_ = server_->waitForStarted(10000);
        QByteArray line;
        QElapsedTimer t;
        t.start();
        // Reads stdout for up to 15 s until a newline arrives. For example, "PORTS 8443 8080\n"
        // splits into three parts, giving httpsPort_ 8443 and httpPort_ 8080.
        while (ok_ && !line.contains('\n') && t.elapsed() < 15000) {
            server_->waitForReadyRead(500);
            line += server_->readAllStandardOutput();
        }
        const QStringList parts = QString::fromLatin1(line).trimmed().split(' ');
        ok_ = ok_ && parts.size() == 3 && parts[0] == "PORTS";
        if (ok_) {
            httpsPort_ = parts[1].toInt();
            httpPort_ = parts[2].toInt();
        }
    }
    ~UpgradeSite() {
        if (server_) {
            // Killed rather than asked to stop, then given up to 5 s to be reaped.
            server_->kill();
            server_->waitForFinished(5000);
        }
    }

    bool Ok() const { return ok_; }
    // Has no trailing slash, so the site paths appended to it begin with "/".
    QString Host() const { return QStringLiteral("https://127.0.0.1:%1").arg(httpsPort_); }
    QString PlainUrl(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(httpPort_).arg(path);
    }
    QString CaFile() const { return ca_; }
    QString PublicKey() const { return pub_; }
    QString Dir() const { return QS(dir_.path()); }

    // Points this process at the site (with another host or authorities where given), and the
    // program stand-ins it starts through their switches.
    void Use(const QString& host = QString(), const QString& caFile = QString()) const {
        const QString h = host.isEmpty() ? Host() : host;
        const QString ca = caFile.isEmpty() ? ca_ : caFile;
        qm::SetUpgradeSiteForTesting({h, ca, pub_});
        qputenv("QM_UPGRADE_HOST", h.toUtf8());
        qputenv("QM_UPGRADE_CA_FILE", ca.toUtf8());
        qputenv("QM_UPGRADE_PUBLIC_KEY", pub_.toUtf8());
    }

    // Files of the site, with or without a signature beside them.
    QString Put(const QString& sitePath, const QByteArray& bytes, bool sign = true) const {
        const QString path = root_ + sitePath;
        WriteAll(path, bytes);
        QFile::remove(path + ".sig");
        if (sign)
            RunTool("openssl", {"pkeyutl", "-sign", "-inkey", signKey_, "-rawin", "-in", path, "-out", path + ".sig"});
        return path;
    }
    // Leaves any existing .sig in place, so that signature may now belong to other bytes.
    void PutRaw(const QString& sitePath, const QByteArray& bytes) const { WriteAll(root_ + sitePath, bytes); }
    void Remove(const QString& sitePath) const { QFile::remove(root_ + sitePath); }
    void ClearSite() const {
        QDir(root_).removeRecursively();
        QDir().mkpath(root_ + "/Tessarin");
        SetRoutes(QJsonObject());
        ClearLog();
    }
    // Replaces the whole routes file; an empty object clears every route.
    void SetRoutes(const QJsonObject& routes) const { WriteAll(routes_, QJsonDocument(routes).toJson()); }
    void ClearLog() const { QFile::remove(log_); }

    // The log holds one JSON object per line. Blank lines are skipped, a line that doesn't parse
    // yields a request with empty fields, and a missing log gives an empty list.
    QList<LoggedRequest> Requests() const {
        QList<LoggedRequest> out;
        for (const QByteArray& line : ReadAll(log_).split('\n')) {
            if (line.trimmed().isEmpty()) continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            LoggedRequest r;
            r.scheme = o["scheme"].toString();
            r.requestLine = o["requestline"].toString();
            r.body = o["body"].toString();
            for (const QJsonValue& h : o["headers"].toArray())
                r.headers.append({h.toArray().at(0).toString(), h.toArray().at(1).toString()});
            out.append(r);
        }
        return out;
    }
    // For example, "https GET /x HTTP/1.0".
    QStringList RequestLines() const {
        QStringList l;
        for (const LoggedRequest& r : Requests()) l.append(r.scheme + " " + r.requestLine);
        return l;
    }

private:
    // Declared first, so it exists before the constructor body uses its path and is destroyed
    // after server_.
    TempDir dir_;
    QString ca_, pub_, signKey_, root_, log_, routes_;
    std::unique_ptr<QProcess> server_;
    // Both stay 0 unless the PORTS line was read.
    int httpsPort_ = 0;
    int httpPort_ = 0;
    bool ok_ = false;
};

} // namespace qmtest
