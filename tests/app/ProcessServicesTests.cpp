#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QTemporaryDir>
#include <future>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "app/platform/LoginItem.h"
#include "app/platform/SingleInstance.h"
#include "app/platform/TerminationSignal.h"
#include "app/platform/UnixSocket.h"

namespace vellumor::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string contents(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ProcessServicesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch_.isValid()); }
    fs::path folder() const { return fs::path(scratch_.path().toStdString()); }
    QTemporaryDir scratch_;
};

TEST_F(ProcessServicesTest, LoginItemIsAnAutostartEntryThatStartsTheProgram) {
    LoginItem item("/opt/My Apps/a$b\"c%d", folder() / "config" / "autostart");
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);

    item.registerItem();
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    struct stat info {};
    ASSERT_EQ(stat(item.entryPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(item.entryPath().filename(), "app.vellumor.Vellumor.desktop");
    const std::string entry = contents(item.entryPath());
    EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    // Quoted as one argument, with $ and " escaped for the shell-like Exec syntax.
    EXPECT_NE(entry.find("\nExec=\"/opt/My Apps/a\\\\$b\\\\\"c%%d\"\n"), std::string::npos) << entry;

    item.registerItem();  // again: still one entry, still enabled
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);

    item.unregisterItem();
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
    EXPECT_FALSE(fs::exists(item.entryPath()));
    EXPECT_NO_THROW(item.unregisterItem());
}

TEST_F(ProcessServicesTest, LoginItemSwitchedOffByTheDesktopIsNotEnabled) {
    LoginItem item("/usr/bin/vellumor", folder());
    for (const char* off : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        std::ofstream(item.entryPath()) << "[Desktop Entry]\nType=Application\nExec=vellumor\n" << off << "\n";
        EXPECT_EQ(item.status(), LoginItem::Status::notRegistered) << off;
    }
}

TEST_F(ProcessServicesTest, LoginItemRefusesAProgramPathThatWouldBreakTheEntry) {
    LoginItem item("/tmp/evil\nExec=rm -rf ~", folder());
    EXPECT_THROW(item.registerItem(), std::system_error);
    EXPECT_FALSE(fs::exists(item.entryPath()));
}

TEST_F(ProcessServicesTest, SecondInstanceAsksTheFirstToReopenAndGivesWay) {
    int reopened = 0;
    auto first = std::make_unique<SingleInstance>(folder(), "app.vellumor.Vellumor");
    first->setOnReopen([&] { ++reopened; });
    ASSERT_TRUE(first->acquire());
    const fs::path socket = folder() / "app.vellumor.Vellumor.socket";
    struct stat status {};
    ASSERT_EQ(::stat(socket.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u) << "only this user may ask";

    SingleInstance second(folder(), "app.vellumor.Vellumor");
    EXPECT_FALSE(second.acquire());
    EXPECT_TRUE(testing::waitUntil([&] { return reopened == 1; }));

    // Once the first is gone, the next start runs, even beside the socket file of a copy
    // that died (a socket nothing listens on any more).
    first.reset();
    EXPECT_FALSE(fs::exists(socket));
    ASSERT_TRUE(UnixSocket::listenAt(socket.string()));
    ASSERT_TRUE(fs::exists(socket));
    SingleInstance third(folder(), "app.vellumor.Vellumor");
    EXPECT_TRUE(third.acquire());
    int thirdReopened = 0;
    third.setOnReopen([&] { ++thirdReopened; });
    SingleInstance fourth(folder(), "app.vellumor.Vellumor");
    EXPECT_FALSE(fourth.acquire());
    EXPECT_TRUE(testing::waitUntil([&] { return thirdReopened == 1; }));
}

// Each later start asks for one thing, and the running copy does that one only.
TEST_F(ProcessServicesTest, ALaterCopyAsksTheRunningOneForWhatItWasStartedFor) {
    using Request = SingleInstance::Request;
    int reopened = 0, toggled = 0, pastedNext = 0;
    SingleInstance running(folder(), "app.vellumor.Vellumor");
    running.setOnReopen([&] { ++reopened; });
    running.setOnToggle([&] { ++toggled; });
    running.setOnPasteNext([&] { ++pastedNext; });
    ASSERT_TRUE(running.acquire());
    struct Case {
        Request request;
        int reopened, toggled, pastedNext;  // the counts after it, from the start
    };
    const Case cases[] = {
        {Request::pasteNext, 0, 0, 1},
        {Request::pasteNext, 0, 0, 2},
        {Request::toggle, 0, 1, 2},
        {Request::reopen, 1, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.request));
        EXPECT_FALSE(SingleInstance(folder(), "app.vellumor.Vellumor").acquire(c.request));
        EXPECT_TRUE(testing::waitUntil([&] {
            return reopened == c.reopened && toggled == c.toggled && pastedNext == c.pastedNext;
        })) << reopened << " " << toggled << " " << pastedNext;
    }
    testing::settle(100ms);
    EXPECT_EQ(pastedNext, 2) << "one start pasted more than once";
}

// askCount blocks until the answer comes; the copy that answers runs its event loop here,
// so the question is asked from another thread.
SingleInstance::CountAnswer askWhileAnswering(const fs::path& folder, int timeoutMs = 5000) {
    auto asked = std::async(std::launch::async,
                            [&] { return SingleInstance::askCount(folder, "app.vellumor.Vellumor", timeoutMs); });
    testing::waitUntil([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return asked.get();
}

TEST_F(ProcessServicesTest, ALaterCopyAsksTheRunningOneForItsCountWithoutTakingOver) {
    using Outcome = SingleInstance::CountAnswer::Outcome;
    EXPECT_EQ(askWhileAnswering(folder()), SingleInstance::CountAnswer{Outcome::noRunningCopy});

    std::size_t held = 0;
    int reopened = 0;
    auto running = std::make_unique<SingleInstance>(folder(), "app.vellumor.Vellumor");
    running->setOnReopen([&] { ++reopened; });
    ASSERT_TRUE(running->acquire());
    // Until the count is wired, the question goes unanswered rather than answered wrongly.
    EXPECT_EQ(askWhileAnswering(folder(), 300), SingleInstance::CountAnswer{Outcome::noAnswer});

    running->setOnCount([&] { return held; });
    for (const std::size_t count : {std::size_t{0}, std::size_t{100000}}) {
        held = count;
        EXPECT_EQ(askWhileAnswering(folder()), (SingleInstance::CountAnswer{Outcome::answered, count}));
    }
    EXPECT_EQ(reopened, 0) << "asking for the count showed the panel";
    // Asking took no lock: the running copy still holds it.
    EXPECT_FALSE(SingleInstance(folder(), "app.vellumor.Vellumor").acquire());
    EXPECT_TRUE(testing::waitUntil([&] { return reopened == 1; }));

    // Once it is gone, its socket is gone too: nobody answers.
    running.reset();
    EXPECT_EQ(askWhileAnswering(folder()).outcome, Outcome::noRunningCopy);
}

// Any process of this user can write to the socket: what is not one of our requests is
// ignored, a request split over two writes still counts, and the copy keeps answering.
TEST_F(ProcessServicesTest, TheRunningCopyIgnoresWhatIsNotARequest) {
    int reopened = 0, toggled = 0, pastedNext = 0, counted = 0;
    SingleInstance running(folder(), "app.vellumor.Vellumor");
    running.setOnReopen([&] { ++reopened; });
    running.setOnToggle([&] { ++toggled; });
    running.setOnPasteNext([&] { ++pastedNext; });
    running.setOnCount([&] { return std::size_t(++counted); });
    ASSERT_TRUE(running.acquire());
    const QString socketPath = QString::fromStdString((folder() / "app.vellumor.Vellumor.socket").string());

    const QByteArray garbage[] = {
        "reopened\n", "toggle now\n", "paste-next 2\n", "paste\n", "count 5\n", "COUNT\n", QByteArray("\0\xff\xfe\n", 4),
        "reopen",  // never finished with a line break
        QByteArray(100000, 'x'),
        QByteArray(70, 'y') + "reopen\n",
    };
    for (const QByteArray& message : garbage) {
        SCOPED_TRACE(message.left(20).toStdString());
        QLocalSocket client;
        client.connectToServer(socketPath);
        ASSERT_TRUE(client.waitForConnected(1000));
        client.write(message);
        ASSERT_TRUE(testing::waitUntil(
            [&] { return client.bytesToWrite() == 0 || client.state() != QLocalSocket::ConnectedState; }));
        testing::settle(100ms);
        EXPECT_EQ(client.bytesAvailable(), 0) << "an answer to a request never made";
        client.abort();
    }
    testing::settle(200ms);
    EXPECT_EQ(reopened, 0);
    EXPECT_EQ(toggled, 0);
    EXPECT_EQ(pastedNext, 0);
    EXPECT_EQ(counted, 0);

    QLocalSocket split;
    split.connectToServer(socketPath);
    ASSERT_TRUE(split.waitForConnected(1000));
    split.write("reo");
    split.flush();
    testing::settle(100ms);
    split.write("pen\n");
    EXPECT_TRUE(testing::waitUntil([&] { return reopened == 1; }));

    EXPECT_EQ(askWhileAnswering(folder()).count, 1u);
}

// Another user's process that reaches the socket (the folder is opened to it on purpose
// here) is turned away: it can neither open the panel nor learn the history's size.
TEST_F(ProcessServicesTest, AnotherUsersRequestsAreTurnedAway) {
    int toggled = 0, pastedNext = 0;
    SingleInstance running(folder(), "app.vellumor.Vellumor");
    running.setOnToggle([&] { ++toggled; });
    running.setOnPasteNext([&] { ++pastedNext; });
    running.setOnCount([] { return std::size_t(7); });
    ASSERT_TRUE(running.acquire());
    // Without root no other user can be made: only the owner being answered is seen.
    if (::geteuid() != 0) {
        EXPECT_EQ(askWhileAnswering(folder()).count, 7u);
        return;
    }
    const fs::path socket = folder() / "app.vellumor.Vellumor.socket";
    fs::permissions(folder(), fs::perms::others_exec, fs::perm_options::add);
    for (fs::path above = folder().parent_path(); above != above.root_path(); above = above.parent_path())
        ASSERT_TRUE((fs::status(above).permissions() & fs::perms::others_exec) != fs::perms::none) << above;
    fs::permissions(socket, fs::perms::all);

    const auto asStranger = [&](std::string_view request) {
        return std::async(std::launch::async, [&socket, request] {
            const pid_t child = ::fork();
            if (child == 0) {
                // Only system calls here: the test's threads are not in this process.
                if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::memcpy(address.sun_path, socket.c_str(), socket.string().size());
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(11);
                if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) ::_exit(0);  // already closed
                pollfd entry{fd, POLLIN, 0};
                if (::poll(&entry, 1, 10000) != 1) ::_exit(12);
                char byte;
                ::_exit(::recv(fd, &byte, 1, 0) <= 0 ? 0 : 13);  // closed, or answered
            }
            int status = -1;
            ::waitpid(child, &status, 0);
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        });
    };
    for (const std::string_view request : {std::string_view("toggle\n"), std::string_view("paste-next\n"), std::string_view("count\n")}) {
        SCOPED_TRACE(std::string(request));
        auto outcome = asStranger(request);
        ASSERT_TRUE(testing::waitUntil([&] { return outcome.wait_for(0s) == std::future_status::ready; }, 15s));
        EXPECT_EQ(outcome.get(), 0) << "10: no other user, 11: not reached, 12: left waiting, 13: answered";
    }
    testing::settle(100ms);
    EXPECT_EQ(toggled, 0);
    EXPECT_EQ(pastedNext, 0);
    EXPECT_EQ(askWhileAnswering(folder()).count, 7u);
}

TEST(TerminationSignal, DeliversSigtermIntoTheEventLoop) {
    int terminations = 0;
    {
        TerminationSignal signal([&] { ++terminations; });
        ASSERT_EQ(std::raise(SIGTERM), 0);  // would end the process without the handler
        EXPECT_EQ(terminations, 0);         // nothing runs inside the signal handler
        EXPECT_TRUE(testing::waitUntil([&] { return terminations == 1; }));
        std::raise(SIGTERM);
        EXPECT_TRUE(testing::waitUntil([&] { return terminations == 2; }));
    }
}

// A listener whose queue is full takes no one: a connection either waits until it is taken,
// within its deadline, or is none, never a socket left unconnected.
TEST_F(ProcessServicesTest, AConnectionToAFullListenerWaitsForItsTurnOrIsNone) {
    using namespace std::chrono_literals;
    const std::string path = (folder() / "full.socket").string();
    auto listener = UnixSocket::listenAt(path, 0);
    ASSERT_TRUE(listener);
    // Fill the queue: connections nobody takes yet.
    std::vector<UnixSocket::Socket> waiting;
    for (int i = 0; i < 4; ++i)
        if (auto socket = UnixSocket::connectTo(path, UnixSocket::Clock::now())) waiting.push_back(std::move(*socket));
    ASSERT_FALSE(waiting.empty());

    EXPECT_FALSE(UnixSocket::connectTo(path, UnixSocket::Clock::now() + 200ms))
        << "nobody took it, yet a socket came back";

    // Taken meanwhile, a connection that waits gets its turn.
    std::thread taker([&] {
        std::this_thread::sleep_for(100ms);
        for (int i = 0; i < 8; ++i) {
            const int taken = ::accept4(listener->fd(), nullptr, nullptr, SOCK_CLOEXEC);
            if (taken >= 0) ::close(taken);
        }
    });
    const auto admitted = UnixSocket::connectTo(path, UnixSocket::Clock::now() + 5s);
    taker.join();
    ASSERT_TRUE(admitted);
    sockaddr_un peer{};
    socklen_t length = sizeof(peer);
    EXPECT_EQ(::getpeername(admitted->fd(), reinterpret_cast<sockaddr*>(&peer), &length), 0) << "not connected";
}

}  // namespace
}  // namespace vellumor::platform
