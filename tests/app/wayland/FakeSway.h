// A stand-in for sway's IPC socket: speaks the i3-ipc wire format from a thread of its
// own (the client under test waits synchronously), answers GET_TREE and GET_CONFIG from
// canned documents, records every command, and can fall silent or send bytes verbatim.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QEventLoop>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellumor::testing {

// Two threads meet here. The test's thread sets answers and reads the records; the server thread
// takes requests in read() and picks replies in answerTo(). What both touch is guarded by mutex_,
// so a change applies from the next request answered.
class FakeSway {
public:
    // Returns only once the server has been told to listen, so a client can connect to path()
    // straight away. The predicate also covers a thread that was ready before the wait began.
    FakeSway() {
        path_ = scratch_.filePath("sway-ipc.sock").toStdString();
        thread_ = QThread::create([this] { serve(); });
        thread_->start();
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return listening_; });
    }
    // The thread must have finished before the members go, since serve() uses them until its event
    // loop returns.
    ~FakeSway() {
        thread_->quit();
        thread_->wait();
        delete thread_;
    }

    // Needs no lock: the path is set before the thread starts and does not change afterwards.
    const std::string& path() const { return path_; }

    void setTree(QJsonObject tree) { with([&] { tree_ = std::move(tree); }); }
    void setConfig(QString config, QStringList included = {}) {
        with([&] {
            config_ = std::move(config);
            included_ = std::move(included);
        });
    }
    // Accepts connections but never answers.
    void setSilent(bool silent) { with([&] { silent_ = silent; }); }
    // The next answer is these bytes, whatever was asked.
    void setRawAnswer(QByteArray bytes) { with([&] { raw_ = std::move(bytes); }); }
    // Commands fail with this error from now on.
    void setCommandError(QString error) { with([&] { commandError_ = std::move(error); }); }

    std::vector<std::string> commands() const {
        std::lock_guard lock(mutex_);
        return commands_;
    }
    // Holds the type of every complete request, including those left unanswered while silent.
    std::vector<std::uint32_t> requestTypes() const {
        std::lock_guard lock(mutex_);
        return types_;
    }

    // A 14-byte header, then the payload: 6 bytes of magic, 4 of length and 4 of type, both
    // numbers in the machine's byte order. The length leaves out the header, so a payload of 5
    // bytes says 5 and makes a frame of 19.
    static QByteArray frame(std::uint32_t type, const QByteArray& payload) {
        const auto length = static_cast<std::uint32_t>(payload.size());
        QByteArray bytes("i3-ipc");
        bytes.append(reinterpret_cast<const char*>(&length), 4);
        bytes.append(reinterpret_cast<const char*>(&type), 4);
        return bytes + payload;
    }

private:
    // The mutex is not recursive, so change must not call anything here that locks it again.
    template <typename F> void with(F change) {
        std::lock_guard lock(mutex_);
        change();
    }

    void serve() {
        // Created on this thread so that the server, its sockets and their signals are all handled
        // by the event loop below.
        QLocalServer server;
        server.listen(QString::fromStdString(path_));
        QObject::connect(&server, &QLocalServer::newConnection, &server, [&] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QLocalSocket* client = server.nextPendingConnection()) {
                QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
                QObject::connect(client, &QLocalSocket::readyRead, client, [this, client] { read(client); });
            }
        });
        {
            // Set under the mutex so the constructor cannot miss the change between testing the
            // flag and going to sleep.
            std::lock_guard lock(mutex_);
            listening_ = true;
        }
        ready_.notify_all();
        QEventLoop loop;  // ended by QThread::quit
        loop.exec();
    }

    // A socket delivers a stream, not messages: one read may bring half a frame or several. Bytes
    // are collected per client and each complete frame is answered in turn.
    void read(QLocalSocket* client) {
        QByteArray& buffer = buffers_[client];
        buffer += client->readAll();
        while (buffer.size() >= 14) {
            std::uint32_t length = 0, type = 0;
            std::memcpy(&length, buffer.constData() + 6, 4);
            std::memcpy(&type, buffer.constData() + 10, 4);
            // A frame still missing part of its payload stays in the buffer for the next
            // readyRead: with a length of 20, nothing is taken until 34 bytes are there.
            if (!buffer.startsWith("i3-ipc") || buffer.size() < 14 + qsizetype(length)) return;
            const QByteArray payload = buffer.mid(14, length);
            buffer.remove(0, 14 + length);
            if (auto answer = answerTo(type, payload)) client->write(*answer);
        }
    }

    std::optional<QByteArray> answerTo(std::uint32_t type, const QByteArray& payload) {
        // Held for the whole answer, so commandResult() reads tree_ and commandError_ under it and
        // must not lock again. The request is recorded first, then silence wins over a raw answer,
        // and a raw answer over the canned ones.
        std::lock_guard lock(mutex_);
        types_.push_back(type);
        if (type == 0) commands_.push_back(payload.toStdString());
        if (silent_) return std::nullopt;
        // Takes the bytes and leaves raw_ empty, so they are sent once. While silent they stay
        // unused.
        if (!raw_.isEmpty()) return std::exchange(raw_, {});
        // Message types of the i3-ipc protocol: 0 runs a command, 4 is GET_TREE, 7 GET_VERSION and
        // 9 GET_CONFIG.
        switch (type) {
        case 0: return frame(type, QJsonDocument(commandResult(QString::fromUtf8(payload))).toJson());
        case 4: return frame(type, QJsonDocument(tree_).toJson());
        case 7: return frame(type, R"({"major":1,"minor":7,"patch":0,"human_readable":"1.7"})");
        case 9: {
            QJsonObject answer{{"config", config_}};
            // The key is left out altogether when nothing is included, so a client can be tested
            // against both forms of the answer.
            if (!included_.isEmpty()) {
                QJsonArray files;
                for (const QString& text : included_) files.append(QJsonObject{{"path", "/x"}, {"raw_contents", text}});
                answer.insert("included_configs", files);
            }
            return frame(type, QJsonDocument(answer).toJson());
        }
        default: return frame(type, R"({"success":false})");
        }
    }

    // Replies with an array, as the protocol does, but with one result however many commands the
    // text holds. A set error applies to all commands; setting it to an empty string lets them
    // succeed again.
    QJsonArray commandResult(const QString& command) const {
        if (!commandError_.isEmpty()) return {QJsonObject{{"success", false}, {"error", commandError_}}};
        // Focusing a window that is not in the tree fails as it does in sway.
        static const QRegularExpression focus(R"(^\[con_id=(\d+)\] focus$)");
        // "[con_id=12] focus" fails unless node 12 is in the tree. Any other text, even a misspelt
        // command, succeeds.
        if (auto match = focus.match(command); match.hasMatch() && !hasNode(tree_, match.captured(1).toLongLong()))
            return {QJsonObject{{"success", false}, {"error", "No matching node."}}};
        return {QJsonObject{{"success", true}}};
    }

    // Searches the node itself, then its tiled and floating children to any depth. A node without
    // an id reads as 0, so an empty tree matches only 0.
    static bool hasNode(const QJsonObject& node, qint64 id) {
        if (node.value("id").toInteger() == id) return true;
        for (const char* children : {"nodes", "floating_nodes"})
            for (const QJsonValue& child : node.value(children).toArray())
                if (hasNode(child.toObject(), id)) return true;
        return false;
    }

    QTemporaryDir scratch_;
    std::string path_;
    QThread* thread_ = nullptr;
    std::map<QLocalSocket*, QByteArray> buffers_;  // the server thread's alone

    // Mutable because the const readers lock it too.
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    bool listening_ = false;
    QJsonObject tree_;
    QString config_;
    QStringList included_;
    bool silent_ = false;
    QByteArray raw_;
    QString commandError_;
    std::vector<std::string> commands_;
    std::vector<std::uint32_t> types_;
};

}  // namespace vellumor::testing
