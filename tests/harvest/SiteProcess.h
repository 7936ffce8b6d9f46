/*
 * Runs the site program as a child and learns its address from the "listening on" line it prints;
 * baseUrl() holds that address only after start() has returned true, and the destructor ends the
 * child.
 */
#pragma once

// The local town-lookup site as a child process on a free port.

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace kestrine::test {

class SiteProcess {
public:
    ~SiteProcess() { kill(); }

    // Starts the site and waits until it listens; false (with why()) on failure.
    bool start(const QStringList& arguments)
    {
        process_.setProgram(QStringLiteral(KESTRINE_SITE_PROGRAM));
        // Port 0 lets the system pick a free port, which is why the address must be read back.
        process_.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        if (!process_.waitForStarted(10000)) {
            why_ = process_.errorString();
            return false;
        }
        static const QRegularExpression listening(QStringLiteral("listening on (http://[0-9.]+:[0-9]+)/"));
        QByteArray out;
        // The 15 seconds apply to each wait for output, not to the whole start.
        while (process_.waitForReadyRead(15000)) {
            out += process_.readAllStandardOutput();
            // Output may come in pieces, so all of it is matched again; the slash the pattern
            // demands after the port keeps a half-received number from matching.
            const auto match = listening.match(QString::fromUtf8(out));
            if (match.hasMatch()) {
                baseUrl_ = match.captured(1);
                return true;
            }
        }
        why_ = QString::fromUtf8(out + process_.readAllStandardError());
        return false;
    }

    void kill()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    QString baseUrl() const { return baseUrl_; }
    QString why() const { return why_; }

private:
    QProcess process_;
    QString baseUrl_;
    QString why_;
};

} // namespace kestrine::test
