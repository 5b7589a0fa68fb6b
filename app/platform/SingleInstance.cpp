#include "app/platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>

namespace vellumor::platform {
namespace {

constexpr char reopenMessage[] = "reopen\n";
constexpr char toggleMessage[] = "toggle\n";
constexpr int messageTimeoutMs = 1000;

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
                    const QByteArray message = client->readAll();
                    if (message.startsWith("toggle")) {
                        if (onToggle_) onToggle_();
                    } else if (message.startsWith("reopen")) {
                        if (onReopen_) onReopen_();
                    }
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

}  // namespace vellumor::platform
