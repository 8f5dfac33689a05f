// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/AmuleDaemon.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include "support/ClosedPort.h"

namespace zorvane::testing {

namespace {

// Limits in milliseconds: waiting for the daemon to start and answer, the grace period after
// terminate before kill, and the wait for one amulecmd run.
constexpr int kStartLimitMs = 60000;
constexpr int kStopLimitMs = 15000;
constexpr int kCommandLimitMs = 30000;

/// The external connections' password as aMule keeps it: MD5, upper-case hex.
QString passwordHash(const QString& password)
{
    // start writes this into ECPassword, so amulecmd can log in with the plain password that queue
    // feeds on its standard input.
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

/// True when something listens on the loopback port.
bool accepts(int port)
{
    // SOCK_CLOEXEC keeps this descriptor out of any process started later; the socket is closed
    // whether or not connect succeeds, and start polls this until the daemon listens.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

/// Reads little-endian values from a .part.met, failing softly at the end.
class MetReader
{
public:
    explicit MetReader(const QByteArray& bytes) : m_bytes(bytes) {}
    bool ok() const { return m_ok; }
    // Assembles width bytes, least significant first: bytes 0x34 0x12 with width 2 give 0x1234;
    // past the end the missing bytes read as zero and ok() turns false.
    quint64 number(int width)
    {
        quint64 value = 0;
        for (int i = 0; i < width; ++i) {
            value |= quint64(quint8(byte())) << (8 * i);
        }
        return value;
    }
    QByteArray take(qint64 count)
    {
        // A failed take leaves the position where it was, but m_ok stays false for good, so one
        // overrun spoils every later result.
        if (count < 0 || m_at + count > m_bytes.size()) {
            m_ok = false;
            return {};
        }
        const QByteArray part = m_bytes.mid(m_at, count);
        m_at += count;
        return part;
    }

private:
    char byte()
    {
        const QByteArray one = take(1);
        // Zero stands in for a byte past the end, so number() still returns and the failure is
        // seen only through ok().
        return one.isEmpty() ? char(0) : one.front();
    }
    QByteArray m_bytes;
    qint64 m_at = 0;
    bool m_ok = true;
};

} // namespace

// Skips the header fields, then reads tags until both the name and size are found, the tags run
// out or a read fails; returns nothing unless both were found with no overrun.
std::optional<std::pair<QString, qint64>> ReadPartMet(const QByteArray& bytes)
{
    // version, date, file hash, part hashes, then tags: type, name, value.
    constexpr quint8 kFileName = 0x01;
    constexpr quint8 kFileSize = 0x02;
    MetReader met(bytes);
    met.number(1);
    met.number(4);
    met.take(16);
    // The two-byte count of part hashes, each 16 bytes long, decides how far to skip.
    met.take(qint64(met.number(2)) * 16);
    const quint64 tags = met.number(4);
    std::optional<QString> name;
    std::optional<qint64> size;
    for (quint64 i = 0; i < tags && met.ok() && !(name && size); ++i) {
        quint8 type = quint8(met.number(1));
        QByteArray tagName;
        // With the high bit set, the tag's name is a single byte and the type is the remaining
        // bits; otherwise a two-byte length precedes the name.
        if (type & 0x80) {
            type &= 0x7f;
            tagName = met.take(1);
        } else {
            tagName = met.take(qint64(met.number(2)));
        }
        // Only single-byte tag names carry an id; longer names get 0, which matches neither wanted
        // tag.
        const quint8 id = tagName.size() == 1 ? quint8(tagName.front()) : 0;
        QByteArray text;
        std::optional<quint64> value;
        switch (type) {
        case 0x01:
            met.take(16);
            break; // hash
        case 0x02:
            text = met.take(qint64(met.number(2)));
            break; // string
        case 0x03:
            value = met.number(4);
            break; // 32-bit
        case 0x04:
            met.take(4);
            break; // float
        case 0x05:
            met.take(1);
            break; // bool
        case 0x07:
            met.take(qint64(met.number(4)));
            break; // blob
        case 0x08:
            value = met.number(2);
            break;
        case 0x09:
            value = met.number(1);
            break;
        case 0x0a:
            met.take(qint64(met.number(1)));
            break; // bsob
        case 0x0b:
            value = met.number(8);
            break; // 64-bit
        default:
            // Types 0x11 to 0x20 are strings whose length is the type minus 0x10: type 0x15 takes
            // 5 bytes.
            if (type >= 0x11 && type <= 0x20) {
                text = met.take(type - 0x10);
                break;
            }
            // An unknown type leaves the length of its value unknown, so reading cannot go on.
            return std::nullopt;
        }
        // text is set only by string tags and value only by integer tags, so a name must come from
        // a string and a size from an integer of any width; the first name found is kept.
        if (id == kFileName && !name && !text.isNull()) {
            name = QString::fromUtf8(text);
        } else if (id == kFileSize && value) {
            size = qint64(*value);
        }
    }
    if (!met.ok() || !name || !size) {
        return std::nullopt;
    }
    return std::make_pair(*name, *size);
}

// Returns an empty string when all three programs are on the PATH, otherwise one message naming
// each missing program and its package.
QString AmuleDaemon::missingPrograms()
{
    QStringList missing;
    for (const auto& [program, package] :
         {std::pair{"amuled", "amule-daemon"}, std::pair{"amulecmd", "amule-utils"},
          std::pair{"ed2k", "amule-utils"}}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            missing << QStringLiteral("%1 (package %2)")
                           .arg(QLatin1String(program), QLatin1String(package));
        }
    }
    if (missing.isEmpty()) {
        return {};
    }
    return QStringLiteral("%1 not installed; scripts/setup.sh installs them")
        .arg(missing.join(QStringLiteral(", ")));
}

AmuleDaemon::AmuleDaemon(QString password) : m_password(std::move(password))
{}

// Asks the daemon to stop, waits up to kStopLimitMs, and only then kills it and waits without
// limit.
AmuleDaemon::~AmuleDaemon()
{
    if (m_daemon && m_daemon->state() != QProcess::NotRunning) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(kStopLimitMs)) {
            m_daemon->kill();
            m_daemon->waitForFinished();
        }
    }
}

QString AmuleDaemon::configFolder() const
{
    return m_folder.filePath(QStringLiteral(".aMule"));
}

// Must run, and return an empty string, before queue, since it picks the external connection port
// that queue uses; every failure returns a message instead.
QString AmuleDaemon::start()
{
    if (!m_folder.isValid() || !QDir().mkpath(configFolder())) {
        return QStringLiteral("cannot make the daemon's folder");
    }
    // Three separate picks, for the external connection port and the daemon's TCP and UDP ports.
    m_ecPort = closedLoopbackPort();
    const int tcpPort = closedLoopbackPort();
    const int udpPort = closedLoopbackPort();
    const QString config = QStringLiteral("[eMule]\n"
                                          "Port=%1\n"
                                          "UDPPort=%2\n"
                                          "UDPEnable=0\n"
                                          "Autoconnect=0\n"
                                          "Reconnect=0\n"
                                          "ConnectToKad=0\n"
                                          "ConnectToED2K=0\n"
                                          "GeoIPEnabled=0\n"
                                          "IPFilterAutoLoad=0\n"
                                          "NewVersionCheck=0\n"
                                          "UPnPEnabled=0\n"
                                          "TempDir=%3/Temp\n"
                                          "IncomingDir=%3/Incoming\n"
                                          "[ExternalConnect]\n"
                                          "AcceptExternalConnections=1\n"
                                          "ECAddress=127.0.0.1\n"
                                          "ECPort=%4\n"
                                          "ECPassword=%5\n"
                                          "UPnPECEnabled=0\n"
                                          "[WebServer]\n"
                                          "Enabled=0\n")
                               .arg(tcpPort)
                               .arg(udpPort)
                               .arg(configFolder())
                               .arg(m_ecPort)
                               .arg(passwordHash(m_password));
    QFile file(configFolder() + QStringLiteral("/amule.conf"));
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
        return QStringLiteral("cannot write amule.conf");
    }
    file.close();

    m_daemon = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The daemon gets its own HOME under the test folder and a fixed UTF-8 locale.
    environment.insert(QStringLiteral("HOME"), home());
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    m_daemon->setProcessEnvironment(environment);
    // Output goes to daemon.log so log() can show it when starting fails.
    m_daemon->setStandardOutputFile(m_folder.filePath(QStringLiteral("daemon.log")));
    m_daemon->setStandardInputFile(QProcess::nullDevice());
    m_daemon->setProcessChannelMode(QProcess::MergedChannels);
    // The daemon dies with the test, however the test ends.
    m_daemon->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_daemon->start(
        QStringLiteral("amuled"),
        {QStringLiteral("--config-dir=%1").arg(configFolder()), QStringLiteral("--log-stdout")});
    if (!m_daemon->waitForStarted(kStartLimitMs)) {
        return QStringLiteral("amuled did not start: %1").arg(m_daemon->errorString());
    }
    // A started process does not yet accept external connections; the port is polled every 100 ms
    // until it answers, the daemon ends or the deadline passes, and each failure shows the last
    // 2000 characters of the log.
    const QDeadlineTimer deadline(kStartLimitMs);
    while (!accepts(m_ecPort)) {
        if (m_daemon->state() == QProcess::NotRunning) {
            return QStringLiteral("amuled ended (status %1):\n%2")
                .arg(m_daemon->exitCode())
                .arg(log().right(2000));
        }
        if (deadline.hasExpired()) {
            return QStringLiteral("amuled's external connections did not answer within %1 s:\n%2")
                .arg(kStartLimitMs / 1000)
                .arg(log().right(2000));
        }
        QThread::msleep(100);
    }
    return {};
}

// Empty when the log cannot be read, for example before start has run.
QString AmuleDaemon::log() const
{
    QFile file(m_folder.filePath(QStringLiteral("daemon.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// error must not be null: it is written on each failure, and the result is then empty.
std::vector<QueuedDownload> AmuleDaemon::queue(QString* error) const
{
    // A fresh temporary HOME for each run of amulecmd, removed when this call returns.
    const QTemporaryDir home;
    QProcess amulecmd;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    amulecmd.setProcessEnvironment(environment);
    amulecmd.setProcessChannelMode(QProcess::MergedChannels);
    amulecmd.start(QStringLiteral("amulecmd"),
                   {QStringLiteral("--host=127.0.0.1"), QStringLiteral("--port=%1").arg(m_ecPort),
                    QStringLiteral("--command=show dl")});
    // The password goes in on standard input, then the channel is closed.
    amulecmd.write(m_password.toUtf8() + '\n');
    amulecmd.closeWriteChannel();
    if (!amulecmd.waitForFinished(kCommandLimitMs)) {
        amulecmd.kill();
        amulecmd.waitForFinished();
        *error = QStringLiteral("amulecmd did not end");
        return {};
    }
    const QString output = QString::fromUtf8(amulecmd.readAll());
    // amulecmd's output is parsed only if it reports an established connection.
    if (!output.contains(QLatin1String("Connection established"))) {
        *error = QStringLiteral("amulecmd failed:\n%1").arg(output);
        return {};
    }
    // " > HASH NAME" lines, each followed by a line of its progress.
    static const QRegularExpression entry(QStringLiteral("^ > ([0-9A-F]{32}) (.*)$"));
    std::vector<QueuedDownload> queued;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch match = entry.match(line); match.hasMatch()) {
            queued.push_back({match.captured(1), match.captured(2), std::nullopt});
        }
    }
    // Sizes from the daemon's part files, matched by name.
    const QDir temp(configFolder() + QStringLiteral("/Temp"));
    for (const QString& met : temp.entryList({QStringLiteral("*.part.met")}, QDir::Files)) {
        QFile file(temp.filePath(met));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        if (const auto read = ReadPartMet(file.readAll())) {
            for (QueuedDownload& download : queued) {
                if (download.name == read->first) {
                    download.size = read->second;
                }
            }
        }
    }
    return queued;
}

} // namespace zorvane::testing
