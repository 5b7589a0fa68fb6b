#include "app/platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <charconv>

namespace vellumor::platform {
namespace {

constexpr char reopenMessage[] = "reopen\n";
constexpr char toggleMessage[] = "toggle\n";
constexpr char countMessage[] = "count\n";
constexpr int messageTimeoutMs = 1000;
// Every request is one short line; a client that sends more without a line break is not
// one of ours, and is cut off rather than buffered.
constexpr qint64 longestLine = 64;

}  // namespace

SingleInstance::SingleInstance(std::filesystem::path folder, std::string applicationID)
    : lockPath_(folder / (applicationID + ".lock")), socketPath_(folder / (applicationID + ".socket")) {}

SingleInstance::~SingleInstance() {
    if (lock_ >= 0) ::close(lock_);
}

bool SingleInstance::acquire(Request request) {
    if (lock_ >= 0) return true;
    int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lock_ = fd;
        // Holding the lock proves that a socket left behind belongs to a copy that died.
        const QString name = QString::fromStdString(socketPath_.string());
        QLocalServer::removeServer(name);
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        server_->listen(name);
        connect(server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* client = server_->nextPendingConnection()) {
                connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
                connect(client, &QLocalSocket::readyRead, this, [this, client] {
                    while (client->canReadLine()) answer(*client, client->readLine(longestLine + 1));
                    if (client->bytesAvailable() > longestLine) client->abort();
                });
            }
        });
        return true;
    }
    if (fd >= 0) ::close(fd);
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath_.string()));
    if (socket.waitForConnected(messageTimeoutMs)) {
        socket.write(request == Request::toggle ? toggleMessage : reopenMessage);
        socket.waitForBytesWritten(messageTimeoutMs);
        socket.disconnectFromServer();
    }
    return false;
}

void SingleInstance::answer(QLocalSocket& client, const QByteArray& line) {
    if (line == toggleMessage) {
        if (onToggle_) onToggle_();
    } else if (line == reopenMessage) {
        if (onReopen_) onReopen_();
    } else if (line == countMessage) {
        if (onCount_) client.write(QByteArray::number(static_cast<qulonglong>(onCount_())) + '\n');
    }
    // Anything else is not a request of ours, and is ignored.
}

SingleInstance::CountAnswer SingleInstance::askCount(const std::filesystem::path& folder,
                                                     const std::string& applicationID, int timeoutMs) {
    using Outcome = CountAnswer::Outcome;
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString((folder / (applicationID + ".socket")).string()));
    // No socket, or one left behind by a copy that died, refuses at once.
    if (!socket.waitForConnected(deadline.remainingTime())) return {Outcome::noRunningCopy};
    socket.write(countMessage);
    if (!socket.waitForBytesWritten(deadline.remainingTime())) return {Outcome::noAnswer};
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() > longestLine || !socket.waitForReadyRead(deadline.remainingTime()))
            return {Outcome::noAnswer};
    }
    const QByteArray line = socket.readLine(longestLine + 1).trimmed();
    std::size_t count = 0;
    const char* const end = line.constData() + line.size();
    const auto [parsedTo, error] = std::from_chars(line.constData(), end, count);
    if (line.isEmpty() || error != std::errc() || parsedTo != end) return {Outcome::noAnswer};
    return {Outcome::answered, count};
}

}  // namespace vellumor::platform
