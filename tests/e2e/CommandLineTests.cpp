// The history from the command line, against the real running program on a private
// clipboard: every subcommand on texts, pictures and files, a launcher's pipeline, and
// clients that misbehave on the socket (junk, too much, killed halfway, a thousand at once).
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QTemporaryDir>
#include <random>
#include <set>

#include "EndToEnd.h"
#include "app/model/CommandProtocol.h"
#include "app/model/CommandServer.h"
#include "app/shell/CommandClient.h"
#include "core/Classifier.h"
#include "core/Store.h"

namespace vellumor::e2e {
namespace {

namespace Protocol = CommandProtocol;
constexpr char pasteboardName[] = "e2e-command-line";

struct Outcome {
    int status = -1;
    QByteArray out, err;
};

// One run of the program as a command, with standard input given, to its end.
Outcome vellumor(const QStringList& arguments, const QByteArray& input = {}, std::chrono::milliseconds timeout = 60s) {
    QProcess process;
    process.start(VELLUMOR_PROGRAM, arguments);
    Outcome outcome;
    if (!process.waitForStarted(5000)) return outcome;
    process.write(input);
    process.closeWriteChannel();
    // Read as it comes: a long list fills the pipe.
    if (!waitUntil(
            [&] {
                outcome.out += process.readAllStandardOutput();
                outcome.err += process.readAllStandardError();
                return process.state() == QProcess::NotRunning;
            },
            timeout)) {
        process.kill();
        process.waitForFinished(2000);
        return outcome;
    }
    outcome.out += process.readAllStandardOutput();
    outcome.err += process.readAllStandardError();
    outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return outcome;
}

// A pipeline in bash, the program as $V, with pipefail: every command's status counts.
Outcome shell(const QString& script, std::chrono::milliseconds timeout = 60s) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("V", VELLUMOR_PROGRAM);
    process.setProcessEnvironment(environment);
    process.start("bash", {"-c", "set -o pipefail; " + script});
    Outcome outcome;
    if (!process.waitForStarted(5000)) return outcome;
    process.closeWriteChannel();
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeout)) {
        process.kill();
        process.waitForFinished(2000);
        return outcome;
    }
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return outcome;
}

std::vector<QByteArray> linesOf(const QByteArray& output, char end = '\n') {
    std::vector<QByteArray> lines;
    for (const QByteArray& line : output.split(end)) lines.push_back(line);
    if (!lines.empty() && lines.back().isEmpty()) lines.pop_back();
    return lines;
}

QByteArray idOf(const QByteArray& line) { return line.left(line.indexOf('\t')); }

std::vector<QByteArray> listed(const QStringList& arguments = {}) {
    const Outcome outcome = vellumor(QStringList{"list"} + arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
    return linesOf(outcome.out);
}

bool writeClipboard(const QStringList& what) {
    const auto result = testing::run(VELLUMOR_PASTEBOARD_TOOL, QStringList{"--name", pasteboardName, "write"} + what);
    return result.finished && result.exitCode == 0;
}

QByteArray clipboard(const QString& type) {
    return testing::run(VELLUMOR_PASTEBOARD_TOOL, {"--name", pasteboardName, "read", type}).output;
}

QByteArray pictureFile(const QString& path, Qt::GlobalColor color, int width = 48, int height = 32) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(color);
    EXPECT_TRUE(picture.save(path, "PNG"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// A history of `count` texts written before the start, newest first; every tenth names a needle.
void writeHistory(const fs::path& data, int count) {
    std::vector<ClipItem> items;
    const Date now = std::chrono::system_clock::now();
    for (int i = 0; i < count; ++i) {
        std::string text = "entry " + std::to_string(i) + (i % 10 == 3 ? " needle" : "") + " \tend\n";
        std::string hash = ContentHash::text(text);
        items.push_back(ClipItem::make(UUID::random(), ClipKind::text, std::move(text), {}, std::nullopt, {},
                                       "org.example.Editor", "Editor", now - std::chrono::seconds(i + 60),
                                       std::nullopt, false, std::move(hash)));
    }
    Store(data).saveHistory(History(std::move(items)));
}

// A client of the command socket on the bare system calls, to send what the command
// line never would and to stop where it would not.
class RawClient {
public:
    RawClient() {
        const std::string path = CommandClient::defaultSocket().string();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), path.size());
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        // A full queue refuses for a moment: try again, as the command line does.
        while (std::chrono::steady_clock::now() < deadline) {
            fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return;
            ::close(fd_);
            fd_ = -1;
            if (errno != EAGAIN) return;
            ::usleep(2000);
        }
    }
    ~RawClient() { close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool send(std::string_view bytes) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent > 0) bytes.remove_prefix(static_cast<std::size_t>(sent));
            else if (errno != EAGAIN && errno != EINTR) return false;
            else if (std::chrono::steady_clock::now() > deadline) return false;
            else poll(POLLOUT, 100ms);
        }
        return true;
    }
    // Reads what is there, waiting up to `wait` for some; false once the server closed.
    bool read(std::chrono::milliseconds wait) {
        if (!poll(POLLIN, wait)) return true;
        char bytes[65536];
        const ssize_t received = ::recv(fd_, bytes, sizeof bytes, 0);
        if (received > 0) received_.append(bytes, static_cast<std::size_t>(received));
        return received > 0 || (received < 0 && (errno == EAGAIN || errno == EINTR));
    }
    // The whole answer, until the server ends or closes it.
    struct Reply {
        std::optional<Protocol::Header> header;
        std::string body;
        bool ended = false;  // the body's end came
    };
    Reply answer(std::chrono::milliseconds timeout = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (read(50ms) && !ended() && std::chrono::steady_clock::now() < deadline) {
        }
        return parsed();
    }
    Reply parsed() const {
        Reply reply;
        const auto header = Protocol::decodeHeader(received_);
        if (!header) return reply;
        reply.header = header->header;
        std::string_view rest = std::string_view(received_).substr(header->size);
        while (const auto length = Protocol::declaredLength(rest)) {
            if (*length == 0) {
                reply.ended = true;
                break;
            }
            if (rest.size() < Protocol::lengthBytes + *length) break;
            reply.body += rest.substr(Protocol::lengthBytes, *length);
            rest.remove_prefix(Protocol::lengthBytes + *length);
        }
        return reply;
    }
    bool ended() const { return parsed().ended; }
    std::size_t receivedBytes() const { return received_.size(); }

private:
    bool poll(short events, std::chrono::milliseconds wait) {
        pollfd entry{fd_, events, 0};
        return ::poll(&entry, 1, static_cast<int>(wait.count())) > 0;
    }
    int fd_ = -1;
    std::string received_;
};

Protocol::Request ask(Protocol::Command command) {
    Protocol::Request request;
    request.command = command;
    return request;
}

class CommandLineTest : public ::testing::Test {
protected:
    // Started on its own private clipboard, with `entries` texts already in its history.
    void start(int entries = 0) {
        data = dataFolder("command-line");
        if (entries > 0) writeHistory(data, entries);
        writeClipboard({"-t", "public.utf8-plain-text", "there before the start"});
        program = std::make_unique<Program>(data, QStringList{QString("VELLUMOR_PASTEBOARD=") + pasteboardName});
        ASSERT_TRUE(program->waitUntilReady());
        ASSERT_TRUE(waitUntil([] { return vellumor({"status"}).status == 0; }, 30s));
    }
    void TearDown() override {
        if (program) EXPECT_TRUE(program->isRunning()) << "the program ended";
    }
    // Copied by another application, and seen once the list is that long.
    void copyAndWait(const QStringList& what, std::size_t count) {
        ASSERT_TRUE(writeClipboard(what));
        ASSERT_TRUE(waitUntil([&] { return listed().size() == count; }, 20s)) << what.join(' ').toStdString();
    }

    fs::path data;
    std::unique_ptr<Program> program;
    QTemporaryDir scratch;
};

TEST_F(CommandLineTest, EverySubcommandWorksOnTextsPicturesAndFiles) {
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(listed().empty());
    const QByteArray text = "  trailing spaces, a tab\tand line breaks \n\n  ";
    const QByteArray png = pictureFile(scratch.filePath("teal.png"), Qt::darkCyan);
    ASSERT_NO_FATAL_FAILURE(copyAndWait({"-t", "public.utf8-plain-text", QString::fromUtf8(text)}, 1));
    ASSERT_NO_FATAL_FAILURE(copyAndWait({"-f", "public.png", scratch.filePath("teal.png")}, 2));
    ASSERT_NO_FATAL_FAILURE(copyAndWait({"-t", "public.file-url", "file:///tmp/a%20b.txt\nfile:///tmp/c.txt"}, 3));

    // Newest first, an id and a one-line preview each.
    const auto lines = listed();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].mid(lines[0].indexOf('\t') + 1), "/tmp/a b.txt\\n/tmp/c.txt");
    EXPECT_EQ(lines[1].mid(lines[1].indexOf('\t') + 1), "[picture 48x32]");
    EXPECT_EQ(lines[2].mid(lines[2].indexOf('\t') + 1), "  trailing spaces, a tab\\tand line breaks \\n\\n  ");
    const QByteArray fileID = idOf(lines[0]), pictureID = idOf(lines[1]), textID = idOf(lines[2]);

    // JSON, one object per line, read back.
    const auto objects = listed({"--json"});
    ASSERT_EQ(objects.size(), 3u);
    std::vector<QJsonObject> json;
    for (const QByteArray& line : objects) {
        QJsonParseError error;
        json.push_back(QJsonDocument::fromJson(line, &error).object());
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    }
    EXPECT_EQ(json[0]["kind"].toString(), "file");
    EXPECT_EQ(json[0]["files"].toArray(), QJsonArray({"/tmp/a b.txt", "/tmp/c.txt"}));
    EXPECT_EQ(json[1]["kind"].toString(), "image");
    EXPECT_EQ(json[1]["image"].toObject()["width"].toInt(), 48);
    EXPECT_EQ(json[1]["image"].toObject()["height"].toInt(), 32);
    EXPECT_EQ(json[2]["kind"].toString(), "text");
    EXPECT_EQ(json[2]["text"].toString().toUtf8(), text);
    EXPECT_EQ(json[2]["id"].toString().toUtf8(), textID);
    EXPECT_EQ(json[2]["pinned"].toBool(), false);
    EXPECT_FALSE(json[2]["copiedAt"].toString().isEmpty());
    EXPECT_FALSE(json[2]["createdAt"].toString().isEmpty());

    // `list | get` gives every byte back: the text with its spaces, the picture as it was.
    EXPECT_EQ(shell("$V list --kind text | $V get").out, text);
    EXPECT_EQ(shell("$V list --kind image | $V get").out, png);
    EXPECT_EQ(vellumor({"get", pictureID}).out, png);
    EXPECT_EQ(vellumor({"get", fileID}).out, "file:///tmp/a%20b.txt\r\nfile:///tmp/c.txt\r\n");
    EXPECT_EQ(vellumor({"get", fileID, "--type", "text/plain"}).out, "/tmp/a b.txt\n/tmp/c.txt\n");
    const auto nulls = linesOf(vellumor({"list", "--null"}).out, '\0');
    ASSERT_EQ(nulls.size(), 3u);
    EXPECT_EQ(idOf(nulls[2]), textID);

    // copy: on the clipboard and to the top, as a pick in the panel.
    EXPECT_EQ(vellumor({"copy", textID}).status, 0);
    EXPECT_EQ(clipboard("public.utf8-plain-text"), text);
    EXPECT_EQ(idOf(listed().front()), textID);
    const Outcome pasted = vellumor({"paste", pictureID});
    EXPECT_EQ(pasted.status, 0) << pasted.err.toStdString();
    EXPECT_EQ(clipboard("public.png"), png);
    EXPECT_EQ(idOf(listed().front()), pictureID);
    testing::settle(1s);
    EXPECT_EQ(listed().size(), 3u) << "its own writes are not recorded again";

    // pin and unpin, by id or by a whole line.
    EXPECT_EQ(vellumor({"pin", QString::fromUtf8(lines[2])}).status, 0);
    ASSERT_EQ(listed({"--pinned"}).size(), 1u);
    EXPECT_EQ(idOf(listed({"--pinned"}).front()), textID);
    EXPECT_EQ(vellumor({"unpin", textID}).status, 0);
    EXPECT_TRUE(listed({"--pinned"}).empty());

    const QByteArray status = vellumor({"status"}).out;
    EXPECT_TRUE(status.contains("paused: no\n")) << status.toStdString();
    EXPECT_TRUE(status.contains("entries: 3\n")) << status.toStdString();
    EXPECT_TRUE(status.contains(QByteArray::fromStdString(data.string()))) << status.toStdString();

    // pause: neither a copy nor an add is recorded; resume records again.
    EXPECT_EQ(vellumor({"pause"}).status, 0);
    EXPECT_TRUE(vellumor({"status"}).out.contains("paused: yes\n"));
    ASSERT_TRUE(writeClipboard({"-t", "public.utf8-plain-text", "copied while paused"}));
    const Outcome refused = vellumor({"add"}, "added while paused");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "vellumor add: not added: recording is paused\n");
    testing::settle(1500ms);
    EXPECT_EQ(listed().size(), 3u);
    EXPECT_EQ(vellumor({"resume"}).status, 0);

    // add: a text as a copy from the command line, and a picture.
    const QByteArray added = "added from a script \n";
    const Outcome addedText = vellumor({"add"}, added);
    ASSERT_EQ(addedText.status, 0) << addedText.err.toStdString();
    const QByteArray addedID = addedText.out.trimmed();
    EXPECT_EQ(idOf(listed().front()), addedID);
    EXPECT_EQ(vellumor({"get", addedID}).out, added);
    const QJsonObject addedJSON = QJsonDocument::fromJson(listed({"--json", "--limit", "1"}).front()).object();
    EXPECT_EQ(addedJSON["source"].toString(), "command line");
    const QByteArray orange = pictureFile(scratch.filePath("orange.png"), Qt::darkYellow, 20, 10);
    EXPECT_EQ(vellumor({"add", "--type", "image/png"}, orange).status, 0);
    ASSERT_TRUE(waitUntil([&] { return listed({"--kind", "image"}).size() == 2; }, 20s));
    EXPECT_EQ(shell("$V list --kind image --limit 1 | $V get").out, orange);

    // delete, and clear keeps the pinned.
    EXPECT_EQ(vellumor({"delete", fileID}).status, 0);
    EXPECT_EQ(listed({"--kind", "file"}).size(), 0u);
    EXPECT_EQ(vellumor({"pin", textID}).status, 0);
    EXPECT_EQ(vellumor({"clear"}).status, 0);
    ASSERT_EQ(listed().size(), 1u);
    EXPECT_EQ(idOf(listed().front()), textID);
    // What the commands changed reaches the disk as any change does.
    EXPECT_TRUE(waitUntil([&] { return entriesIn(data).size() == 1 && entriesIn(data).front().isPinned; }, 10s));
}

TEST_F(CommandLineTest, WrongIDsTypesAndInputGetAClearMessageAndChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(copyAndWait({"-t", "public.utf8-plain-text", "kept"}, 1));
    ASSERT_NO_FATAL_FAILURE(copyAndWait({"-t", "public.utf8-plain-text", "deleted"}, 2));
    ASSERT_TRUE(pictureFile(scratch.filePath("p.png"), Qt::darkRed).size() > 0);
    ASSERT_NO_FATAL_FAILURE(copyAndWait({"-f", "public.png", scratch.filePath("p.png")}, 3));
    const auto lines = listed();
    const QString pictureID = idOf(lines[0]), deletedID = idOf(lines[1]), keptID = idOf(lines[2]);
    ASSERT_EQ(vellumor({"delete", deletedID}).status, 0);
    const QString unknown = "00000000-0000-4000-8000-000000000000";

    struct Case {
        QStringList arguments;
        QByteArray input;
        int status;
        QByteArray error;
    };
    const Case cases[] = {
        {{"get", unknown}, {}, 1, "vellumor get: no entry with id '" + unknown.toUtf8() + "'\n"},
        {{"get", deletedID}, {}, 1, "vellumor get: no entry with id '" + deletedID.toUtf8() + "'\n"},
        {{"get", "not-an-id"}, {}, 1, "vellumor get: no entry with id 'not-an-id'\n"},
        {{"get", pictureID, "--type", "text/plain"}, {}, 1,
         "vellumor get: entry " + pictureID.toUtf8() + " has no text/plain; it has image/png\n"},
        {{"get", keptID, "--type", "text/html"}, {}, 1,
         "vellumor get: entry " + keptID.toUtf8() + " has no text/html; it has text/plain;charset=utf-8\n"},
        {{"copy", deletedID}, {}, 1, "vellumor copy: no entry with id '" + deletedID.toUtf8() + "'\n"},
        {{"copy"}, "\t\n", 2, "vellumor copy: no id given, as an argument or on standard input\n"},
        {{"delete", unknown, keptID + "x"}, {}, 1,
         "vellumor delete: no entries with ids '" + unknown.toUtf8() + ", " + keptID.toUtf8() + "x'\n"},
        {{"add"}, {}, 1, "vellumor add: nothing to add: the input is empty\n"},
        {{"add"}, "\xFF\xFE not text", 1,
         "vellumor add: not added: the input is not UTF-8 text (a picture needs --type image/png)\n"},
        {{"add", "--type", "image/png"}, "not a picture", 1, "vellumor add: not added: not a PNG picture\n"},
        {{"add", "--type", "text/html"}, "<b>", 1, "vellumor add: add takes text (the default) or --type image/png, not text/html\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome outcome = vellumor(c.arguments, c.input);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.err.toStdString(), c.error.toStdString());
        EXPECT_TRUE(outcome.out.isEmpty());
    }
    EXPECT_EQ(vellumor({"list", "--kind", "nope"}).status, 2);
    EXPECT_EQ(listed().size(), 2u) << "nothing was added or deleted";

    // A picture whose file went from the data folder: nothing is copied, and it says so.
    ASSERT_EQ(vellumor({"copy", keptID}).status, 0);
    for (const auto& blob : fs::directory_iterator(data / "Blobs"))
        if (blob.path().extension() == ".png") fs::remove(blob.path());
    const Outcome gone = vellumor({"copy", pictureID});
    EXPECT_EQ(gone.status, 1);
    EXPECT_EQ(gone.err.toStdString(), "vellumor copy: entry " + pictureID.toStdString() +
                                          " has nothing to copy: its picture is gone from the data folder\n");
    EXPECT_EQ(clipboard("public.utf8-plain-text"), "kept") << "the clipboard was changed";

    // 1 GiB on standard input: refused at the copy limit without reading on, nothing added.
    const auto before = std::chrono::steady_clock::now();
    const Outcome huge = shell("head -c 1073741824 /dev/zero | tr '\\0' a | $V add", 120s);
    EXPECT_EQ(huge.status, 1);
    EXPECT_EQ(huge.err, "vellumor add: not added: the input is larger than the copy limit of 2 MiB\n");
    EXPECT_LT(std::chrono::steady_clock::now() - before, 60s);
    EXPECT_EQ(listed().size(), 2u);
}

TEST_F(CommandLineTest, ASocketClientThatMisbehavesIsRefusedOrCutOffAndCostsNothing) {
    ASSERT_NO_FATAL_FAILURE(start(20000));
    const std::size_t count = listed().size();
    ASSERT_EQ(count, 20000u);

    // A request larger than any of ours: refused from its header alone.
    {
        RawClient client;
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.send(std::string("\x7F\xFF\xFF\xFF", 4)));
        const auto reply = client.answer();
        ASSERT_TRUE(reply.header);
        EXPECT_EQ(reply.header->status, Protocol::Status::badRequest);
        EXPECT_TRUE(reply.ended);
    }
    // An add past the copy limit that fits the frame: refused, nothing added.
    {
        Protocol::Request add = ask(Protocol::Command::add);
        add.content.assign(Limits::maxTextBytes + 1, 'a');
        RawClient client;
        ASSERT_TRUE(client.send(Protocol::encode(add)));
        const auto reply = client.answer();
        ASSERT_TRUE(reply.header);
        EXPECT_EQ(reply.header->status, Protocol::Status::refused);
        EXPECT_EQ(reply.header->message, "not added: larger than the copy limit of 2 MiB");
    }
    // Binary junk, whole frames of it and bytes that are no frame: refused or closed.
    std::mt19937 random(36);
    std::vector<std::unique_ptr<RawClient>> junk;
    for (int i = 0; i < 50; ++i) {
        std::string bytes(4 + random() % 300, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        if (i % 2 == 0) bytes = Protocol::chunk(bytes.substr(4));  // a frame of junk
        auto client = std::make_unique<RawClient>();
        ASSERT_TRUE(client->connected());
        ASSERT_TRUE(client->send(bytes));
        junk.push_back(std::move(client));
    }
    // One that sends the start of a request and then nothing is cut off in time.
    RawClient silent;
    ASSERT_TRUE(silent.send(std::string("\0\0\0\x40\x01", 5)));
    const auto silentSince = std::chrono::steady_clock::now();
    // Killed halfway: a request cut off, an answer left unread.
    for (int i = 0; i < 10; ++i) {
        Protocol::Request add = ask(Protocol::Command::add);
        add.content = "never whole " + std::to_string(i);
        const std::string frame = Protocol::encode(add);
        RawClient cut;
        ASSERT_TRUE(cut.send(frame.substr(0, frame.size() - 3)));
        RawClient reader;
        ASSERT_TRUE(reader.send(Protocol::encode(ask(Protocol::Command::list))));
        ASSERT_TRUE(reader.read(5s));
    }
    for (auto& client : junk) {
        const auto reply = client->answer(40s);
        if (reply.header) EXPECT_EQ(reply.header->status, Protocol::Status::badRequest);
        EXPECT_FALSE(client->read(10ms)) << "closed after the refusal or the timeout";
    }
    const auto silentReply = silent.answer(CommandServer::requestTimeout + 20s);
    EXPECT_FALSE(silentReply.header);
    EXPECT_FALSE(silent.read(10ms)) << "closed";
    EXPECT_GE(std::chrono::steady_clock::now() - silentSince, CommandServer::requestTimeout - 1s);
    EXPECT_EQ(listed().size(), count);
    EXPECT_EQ(vellumor({"status"}).status, 0);

    // A thousand clients at once: every one answered, and a copy meanwhile is recorded.
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 1000; ++i) {
        auto client = std::make_unique<RawClient>();
        ASSERT_TRUE(client->connected()) << i;
        clients.push_back(std::move(client));
    }
    for (auto& client : clients) ASSERT_TRUE(client->send(Protocol::encode(ask(Protocol::Command::status))));
    ASSERT_TRUE(writeClipboard({"-t", "public.utf8-plain-text", "copied among a thousand"}));
    std::size_t answered = 0;
    for (auto& client : clients) {
        const auto reply = client->answer();
        if (reply.header && reply.header->status == Protocol::Status::ok && reply.ended &&
            reply.body.find("entries: ") != std::string::npos)
            ++answered;
    }
    EXPECT_EQ(answered, clients.size());
    EXPECT_TRUE(
        waitUntil([&] { return vellumor({"list", "--limit", "1"}).out.contains("copied among a thousand"); }, 20s));
}

// What another user's process gets when it does reach the socket (here the folders are
// opened to it on purpose): a closed connection, no answer.
TEST_F(CommandLineTest, AnotherUserIsTurnedAwayEvenWhereTheSocketIsOpenToThem) {
    ASSERT_NO_FATAL_FAILURE(start());
    const fs::path socket = CommandClient::defaultSocket();
    const std::string request = Protocol::encode(ask(Protocol::Command::status));
    // The owner is answered, as every test here shows; without root no other user can be
    // made, so only that is seen.
    if (::geteuid() != 0) {
        RawClient owner;
        ASSERT_TRUE(owner.send(request));
        EXPECT_TRUE(owner.answer().ended);
        return;
    }
    std::vector<std::pair<fs::path, fs::perms>> opened;
    for (fs::path folder = socket.parent_path(); folder != folder.root_path(); folder = folder.parent_path()) {
        opened.emplace_back(folder, fs::status(folder).permissions());
        fs::permissions(folder, fs::perms::others_exec, fs::perm_options::add);
    }
    fs::permissions(socket, fs::perms::all);
    const std::string path = socket.string();
    const pid_t child = ::fork();
    if (child == 0) {
        // Only system calls here: the test's threads are not in this process.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), path.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(11);
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) ::_exit(0);  // already closed
        char byte;
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 20000) != 1) ::_exit(12);
        ::_exit(::recv(fd, &byte, 1, 0) <= 0 ? 0 : 13);  // closed, or answered
    }
    int status = -1;
    ASSERT_TRUE(waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 30s));
    for (const auto& [folder, permissions] : opened) fs::permissions(folder, permissions);
    fs::permissions(socket, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no other user, 11: not reached, 12: left waiting, 13: answered";
    EXPECT_EQ(vellumor({"status"}).status, 0);
}

TEST_F(CommandLineTest, ALauncherPipelineCopiesTheLineItPicksAndEarlyReadersStopCleanly) {
    ASSERT_NO_FATAL_FAILURE(start(20000));
    const auto all = listed();
    ASSERT_EQ(all.size(), 20000u);
    EXPECT_TRUE(all[1].endsWith("\tentry 1 \\tend\\n"));
    for (const QByteArray& line : all) ASSERT_TRUE(UUID::parse(idOf(line).toStdString())) << line.toStdString();

    // The launcher shows the list and prints the chosen line; a stand-in picks the second.
    const Outcome picked = shell("$V list | head -n 2 | tail -n 1 | $V copy");
    EXPECT_EQ(picked.status, 0) << picked.err.toStdString();
    EXPECT_EQ(clipboard("public.utf8-plain-text"), "entry 1 \tend\n");
    EXPECT_EQ(listed({"--limit", "1"}).front(), all[1]);

    // A reader that stops after a line ends the list: no error, even with pipefail.
    const Outcome first = shell("$V list | head -n 1");
    EXPECT_EQ(first.status, 0) << first.err.toStdString();
    EXPECT_EQ(linesOf(first.out).size(), 1u);
    EXPECT_TRUE(first.err.isEmpty()) << first.err.toStdString();

    // The search ranks as the panel does; kind and limit narrow it.
    const auto needles = listed({"--search", "NEEDLE"});
    EXPECT_EQ(needles.size(), 2000u);
    for (const QByteArray& line : needles) EXPECT_TRUE(line.contains(" needle ")) << line.toStdString();
    EXPECT_EQ(listed({"--search", "needle", "--limit", "3"}).size(), 3u);
    EXPECT_TRUE(listed({"--kind", "image"}).empty());
    EXPECT_EQ(linesOf(vellumor({"list", "--null"}).out, '\0').size(), 20000u);
}

TEST_F(CommandLineTest, CopiesAreRecordedWhileAListStreamsAndTheListStaysTrue) {
    ASSERT_NO_FATAL_FAILURE(start(20000));
    const auto before = listed();
    ASSERT_EQ(before.size(), 20000u);
    // A reader that takes the start of the list, then stops reading for a while.
    RawClient reader;
    ASSERT_TRUE(reader.send(Protocol::encode(ask(Protocol::Command::list))));
    ASSERT_TRUE(waitUntil([&] { return reader.read(10ms) && reader.receivedBytes() > 0; }, 10s));

    // Meanwhile a copy comes and is recorded as fast as ever, and entries go.
    ASSERT_TRUE(writeClipboard({"-t", "public.utf8-plain-text", "copied while a list streams"}));
    EXPECT_TRUE(waitUntil([&] { return vellumor({"list", "--limit", "1"}).out.contains("copied while a list streams"); },
                          10s));
    const QString gone = idOf(before[15000]);
    ASSERT_EQ(vellumor({"delete", gone}).status, 0);

    // The rest of the list: what was there when it was asked, less what went since.
    const auto reply = reader.answer(60s);
    ASSERT_TRUE(reply.ended);
    const auto streamed = linesOf(QByteArray::fromStdString(reply.body));
    EXPECT_EQ(streamed.size(), before.size() - 1);
    std::set<QByteArray> seen;
    for (const QByteArray& line : streamed) EXPECT_TRUE(seen.insert(idOf(line)).second) << "listed twice";
    EXPECT_FALSE(seen.contains(gone.toUtf8()));
    EXPECT_EQ(streamed.front(), before.front());
    EXPECT_EQ(streamed.back(), before.back());
}

}  // namespace
}  // namespace vellumor::e2e
