// The paste through the RemoteDesktop portal, against a fake portal on a private session
// bus: one consent, remembered for the next run in an owner-only file; a no, a failure, a
// grant no longer honoured and a session the portal ends, each leaving the paste copied
// and asking again at most once; answers that do not come from the portal ignored.
#include "app/platform/wayland/RemoteDesktopKeySender.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDBusConnectionInterface>
#include <QTemporaryDir>
#include <QThread>
#include <fstream>
#include <memory>

#include "FakeRemoteDesktopPortal.h"
#include "PrivateSessionBus.h"
#include "TestSupport.h"
#include "app/platform/wayland/PasteKeystrokes.h"

namespace vellumor::platform {
namespace {

using namespace std::chrono_literals;
using testing::FakeRemoteDesktopPortal;

// The tests put the fake portal on the bus under this name and path. startPortal claims the pair
// and TearDown gives it up, so the two must agree.
const QString portalService = "org.freedesktop.portal.Desktop";
const QString portalPath = "/org/freedesktop/portal/desktop";

// Expected strokes come from pasteKeysyms itself, so a match shows that they reached the portal
// complete and in order, not that the keysyms are the right ones.
std::vector<FakeRemoteDesktopPortal::Key> asKeysyms(PasteShortcut shortcut) {
    std::vector<FakeRemoteDesktopPortal::Key> keys;
    for (const Keystroke& key : pasteKeysyms(shortcut)) keys.push_back({static_cast<int>(key.key), key.down ? 1u : 0u, true});
    return keys;
}

std::vector<FakeRemoteDesktopPortal::Key> twice(std::vector<FakeRemoteDesktopPortal::Key> keys) {
    // The copy is needed because a vector may not be given a range of its own elements to insert:
    // growing it can invalidate the iterators being read.
    const auto once = keys;
    keys.insert(keys.end(), once.begin(), once.end());
    return keys;
}

// The test's thread plays the program and the fake portal lives on a thread of its own, so a call
// that blocks the test can still be answered. The two sides meet only over the private bus, apart
// from the portal's recorded fields, which are reached under its mutex.
class RemoteDesktopKeySenderTest : public testing::OnPrivateSessionBus<RemoteDesktopKeySenderTest> {
protected:

    void SetUp() override {
        ASSERT_FALSE(address.isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(data.isValid());
        // Two connection names give two separate peers on the bus. Asking connectToBus for a name
        // already in use would hand back the existing connection instead.
        serviceBus = QDBusConnection::connectToBus(address, "fake-portal");
        clientBus = QDBusConnection::connectToBus(address, "client");
        ASSERT_TRUE(serviceBus.isConnected() && clientBus.isConnected());
        // The portal is made here but not yet put on the bus; startPortal does that, so a test can
        // first look at a bus without one. moveToThread has to be called from the thread the
        // object currently lives in, which is this one.
        portal = new FakeRemoteDesktopPortal(serviceBus);
        serviceThread.start();
        portal->moveToThread(&serviceThread);
    }
    // The order matters: the sender goes while its connection and the portal are still up, then
    // the portal leaves the bus from its own thread, and only then are the connections dropped.
    void TearDown() override {
        sender.reset();
        QMetaObject::invokeMethod(portal, [&] {
            serviceBus.unregisterObject(portalPath);
            serviceBus.unregisterService(portalService);
        }, Qt::BlockingQueuedConnection);
        // Dropping the names makes the next test's connectToBus open new connections rather than
        // find these.
        QDBusConnection::disconnectFromBus("fake-portal");
        QDBusConnection::disconnectFromBus("client");
        // One test alone opens this connection; for the others there is nothing under the name and
        // the call does nothing.
        for (const char* name : {"impostor"}) QDBusConnection::disconnectFromBus(name);
        // Posted before quit, so the portal is deleted on its own thread, at the latest when that
        // thread finishes. The wait must follow, since destroying a QThread that still runs aborts
        // the program.
        portal->deleteLater();
        serviceThread.quit();
        serviceThread.wait();
    }

    // Registered from the portal's thread, where the bus's helper objects must live.
    void startPortal() {
        // Written on the portal's thread and read here without a lock, because the blocking call
        // returns only after the lambda has run. The object is registered before the name is
        // claimed, so a client that sees the name also finds the object.
        bool registered = false;
        QMetaObject::invokeMethod(portal, [&] {
            registered = serviceBus.registerObject(portalPath, portal,
                                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) &&
                         serviceBus.registerService(portalService);
        }, Qt::BlockingQueuedConnection);
        ASSERT_TRUE(registered);
    }

    // A program start: the sender with the data folder of every start.
    void startSender() {
        // The old sender is destroyed before the new one is built, so two never listen on
        // clientBus together. Only the data folder links them, which is why a second call stands
        // for the next run. notTyped is not reset here.
        sender.reset();
        sender = std::make_unique<RemoteDesktopKeySender>(clientBus, RemoteDesktopGrant(data.path().toStdString()), nullptr);
        sender->setOnNotTyped([this] { ++notTyped; });
    }

    void paste(PasteShortcut shortcut = PasteShortcut::controlV) {
        // The lambda reads targetInFront when the sender calls it, not when paste is called, so a
        // test can change the answer while a paste is pending.
        sender->sendPasteOnceAllowed(shortcut, [this] { return targetInFront; });
    }

    template <typename T>
    T read(T FakeRemoteDesktopPortal::*member) {
        // The portal's thread writes these fields too. The value is copied out while the lock is
        // held, so the caller can compare it at leisure.
        std::lock_guard lock(portal->mutex);
        return portal->*member;
    }
    template <typename F>
    void change(F&& f) {
        // Everything f sets is changed under one hold of the lock, so the portal sees all of a
        // case's settings or none.
        std::lock_guard lock(portal->mutex);
        f(*portal);
    }
    bool keysAre(const std::vector<FakeRemoteDesktopPortal::Key>& expected) {
        // The whole record is compared, and it grows from paste to paste until a test clears it.
        // So expected has to list every stroke since then, not just the last paste's.
        return testing::waitUntil([&] { return read(&FakeRemoteDesktopPortal::keys) == expected; }, 5s);
    }

    std::string grantFile() const { return data.filePath(RemoteDesktopGrant::fileName).toStdString(); }
    // A new RemoteDesktopGrant reads the folder each time, so this tells what is on disk and not
    // what the sender holds in memory.
    std::optional<std::string> remembered() const { return RemoteDesktopGrant(data.path().toStdString()).token(); }

    QTemporaryDir data;
    QThread serviceThread;
    FakeRemoteDesktopPortal* portal = nullptr;
    // QDBusConnection has no default constructor; these are placeholders until SetUp assigns the
    // real connections.
    QDBusConnection serviceBus{QString()};
    QDBusConnection clientBus{QString()};
    std::unique_ptr<RemoteDesktopKeySender> sender;
    int notTyped = 0;
    bool targetInFront = true;
};

TEST_F(RemoteDesktopKeySenderTest, OfferedWhereThePortalHasKeyboardsAndRemembersGrants) {
    EXPECT_FALSE(RemoteDesktopPortal::offersKeyboard(clientBus)) << "no portal on the bus";
    startPortal();
    struct Case {
        const char* name;
        uint version;
        uint devices;
        bool offered;
    };
    // Both conditions must hold: version 2 or later, and bit 1, the keyboard, among the devices. 7
    // is 1 + 2 + 4 and has the bit; 2 lacks it, so a pointer alone is turned down even at version
    // 2.
    const std::vector<Case> cases{
        {"keyboard, pointer and touch, version 2", 2, 7, true},
        {"a keyboard alone, a later version", 3, 1, true},
        {"version 1 remembers no grant", 1, 7, false},
        {"a pointer only", 2, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        change([&](FakeRemoteDesktopPortal& p) {
            p.versionOffered = c.version;
            p.devicesOffered = c.devices;
        });
        EXPECT_EQ(RemoteDesktopPortal::offersKeyboard(clientBus), c.offered);
    }
}

TEST_F(RemoteDesktopKeySenderTest, TheFirstPasteAsksOnceAndTypesAndTheNextRunRestoresWithoutAsking) {
    startPortal();
    startSender();
    EXPECT_TRUE(sender->isTrusted());
    paste();
    ASSERT_TRUE(keysAre(asKeysyms(PasteShortcut::controlV))) << "the first paste was not typed";
    EXPECT_EQ(read(&FakeRemoteDesktopPortal::consentsAsked), 1);
    const auto asked = read(&FakeRemoteDesktopPortal::devicesAsked);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].value("types").toUInt(), 1u) << "a keyboard, nothing else";
    EXPECT_EQ(asked[0].value("persist_mode").toUInt(), 2u) << "kept until the user takes it back";
    EXPECT_FALSE(asked[0].contains("restore_token")) << "nothing to restore the first time";

    // The session is kept: the next paste asks nothing.
    paste(PasteShortcut::controlShiftV);
    // The record was not cleared after the first paste, so the strokes of both are expected, one
    // after the other.
    auto expected = asKeysyms(PasteShortcut::controlV);
    for (const auto& key : asKeysyms(PasteShortcut::controlShiftV)) expected.push_back(key);
    ASSERT_TRUE(keysAre(expected)) << "Ctrl+Shift+V was not typed into the same session";
    EXPECT_EQ(read(&FakeRemoteDesktopPortal::sessionsMade), 1);
    EXPECT_EQ(notTyped, 0);

    // The grant is remembered, for its owner's eyes only.
    const QString firstToken = read(&FakeRemoteDesktopPortal::lastTokenGiven);
    EXPECT_EQ(remembered(), firstToken.toStdString());
    struct stat status {};
    ASSERT_EQ(::stat(grantFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // The next run restores it: no one is asked, and the token it spent is replaced.
    startSender();
    // With the first run's strokes cleared, the expected record is a single paste again. No paste
    // is pending at this point.
    change([](FakeRemoteDesktopPortal& p) { p.keys.clear(); });
    paste();
    ASSERT_TRUE(keysAre(asKeysyms(PasteShortcut::controlV))) << "the next run's paste was not typed";
    EXPECT_EQ(read(&FakeRemoteDesktopPortal::consentsAsked), 1) << "asked again despite the grant";
    EXPECT_EQ(read(&FakeRemoteDesktopPortal::devicesAsked).back().value("restore_token").toString(), firstToken);
    EXPECT_EQ(remembered(), read(&FakeRemoteDesktopPortal::lastTokenGiven).toStdString());
    // Together with the check above: the file holds the newest token, and that is not the one just
    // spent.
    EXPECT_NE(remembered(), firstToken.toStdString());
    EXPECT_EQ(notTyped, 0);
}

TEST_F(RemoteDesktopKeySenderTest, ARefusalLeavesThePasteCopiedAndIsNotAskedAgainThisRun) {
    startPortal();
    struct Case {
        const char* name;
        std::function<void(FakeRemoteDesktopPortal&)> portalDoes;
    };
    // The first two cases fail by response code. In the third the answer grants device 2 without
    // bit 1, so a yes that leaves out the keyboard still counts as a refusal.
    const std::vector<Case> cases{
        {"the user says no", [](FakeRemoteDesktopPortal& p) { p.consentAnswers = {1}; }},
        {"the portal fails", [](FakeRemoteDesktopPortal& p) { p.consentAnswers = {2}; }},
        {"the keyboard is left out", [](FakeRemoteDesktopPortal& p) { p.devicesGranted = 2; }},
        {"the portal answers on a path off its rule", [](FakeRemoteDesktopPortal& p) { p.answerFromAnotherPath = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings of an earlier case would otherwise carry over, and sessionsMade must start from
        // 0 for the check at the end of the loop. The strokes are not cleared, as no case may type
        // any.
        change([&](FakeRemoteDesktopPortal& p) {
            p.answerFromAnotherPath = false;
            p.devicesGranted = 1;
            p.sessionsMade = 0;
            c.portalDoes(p);
        });
        notTyped = 0;
        startSender();
        paste();
        ASSERT_TRUE(testing::waitUntil([&] { return notTyped == 1; }, 5s)) << "the paste was not told as copied only";
        EXPECT_FALSE(sender->isTrusted()) << "pasting is not copy-only after the refusal";
        EXPECT_TRUE(read(&FakeRemoteDesktopPortal::keys).empty());
        EXPECT_FALSE(remembered());

        paste();
        // Checked without waiting: once refused, the sender reports from within the call instead
        // of going to the portal.
        EXPECT_EQ(notTyped, 2) << "the next paste is not copied only at once";
        // A request that should not come cannot be waited for, so it is given 100 ms to show up
        // before the sessions are counted.
        testing::settle(100ms);
        EXPECT_EQ(read(&FakeRemoteDesktopPortal::sessionsMade), 1) << "asked again";
    }
}

TEST_F(RemoteDesktopKeySenderTest, AGrantNoLongerHonouredIsForgottenAndAskedForAfreshOnce) {
    startPortal();
    ASSERT_TRUE(RemoteDesktopGrant(data.path().toStdString()).remember("a-grant-the-portal-forgot"));
    // The portal ignores a grant it no longer knows and asks; here that ask fails.
    change([](FakeRemoteDesktopPortal& p) { p.consentAnswers = {2}; });
    startSender();
    paste();
    ASSERT_TRUE(testing::waitUntil([&] { return notTyped == 1; }, 5s));
    EXPECT_EQ(read(&FakeRemoteDesktopPortal::devicesAsked).back().value("restore_token").toString(),
              "a-grant-the-portal-forgot");
    EXPECT_FALSE(remembered()) << "the spent grant is still remembered";
    // Unlike a plain refusal, a failure while restoring a grant does not use up the one question.
    // The count runs: first paste, consent 1, notTyped 1; second paste, consent 2, typed, notTyped
    // still 1.
    EXPECT_TRUE(sender->isTrusted()) << "a failed grant ends asking";

    // Asked afresh once, without it: granted, typed and remembered.
    paste();
    ASSERT_TRUE(keysAre(asKeysyms(PasteShortcut::controlV)));
    EXPECT_EQ(read(&FakeRemoteDesktopPortal::consentsAsked), 2);
    EXPECT_FALSE(read(&FakeRemoteDesktopPortal::devicesAsked).back().contains("restore_token"));
    EXPECT_EQ(remembered(), read(&FakeRemoteDesktopPortal::lastTokenGiven).toStdString());
    EXPECT_EQ(notTyped, 1);
}

TEST_F(RemoteDesktopKeySenderTest, ASessionThePortalEndsLeavesThatPasteCopiedThenAsksAgainOnce) {
    startPortal();
    startSender();
    paste();
    ASSERT_TRUE(keysAre(asKeysyms(PasteShortcut::controlV)));
    ASSERT_TRUE(sender->hasSession());

    // On return the portal has ended the session, but the signal still has to cross the bus, hence
    // the polling that follows.
    QMetaObject::invokeMethod(portal, "closeSession", Qt::BlockingQueuedConnection);
    ASSERT_TRUE(testing::waitUntil([&] { return !sender->hasSession(); }, 5s)) << "the Closed signal went unheard";
    paste();
    EXPECT_EQ(notTyped, 1) << "the paste that found the session gone was not told as copied only";
    testing::settle(100ms);
    EXPECT_EQ(read(&FakeRemoteDesktopPortal::sessionsMade), 1) << "that paste asked at once";
    EXPECT_TRUE(sender->isTrusted());

    // The next paste asks once; the grant remembered restores it without a dialog.
    paste();
    // Three pastes were made but two are in the record: the middle one found the session gone and
    // was only copied.
    ASSERT_TRUE(keysAre(twice(asKeysyms(PasteShortcut::controlV)))) << "the paste after it was not typed";
    EXPECT_EQ(read(&FakeRemoteDesktopPortal::sessionsMade), 2);
    EXPECT_EQ(read(&FakeRemoteDesktopPortal::consentsAsked), 1);
    EXPECT_EQ(notTyped, 1);
}

TEST_F(RemoteDesktopKeySenderTest, AnswersFromAnotherConnectionThanThePortalAreIgnored) {
    startPortal();
    change([](FakeRemoteDesktopPortal& p) { p.holdStart = true; });
    startSender();
    paste();
    ASSERT_TRUE(testing::waitUntil([&] { return !read(&FakeRemoteDesktopPortal::heldRequestPath).isEmpty(); }, 5s));

    // Another program of the session answers first, on the very paths of ours.
    QDBusConnection impostor = QDBusConnection::connectToBus(address, "impostor");
    ASSERT_TRUE(impostor.isConnected());
    // Path, interface and contents are those of a real grant: response 0, device 1 and a token.
    // Only the connection it comes from differs, so that alone must make the sender ignore it.
    QDBusMessage granted = QDBusMessage::createSignal(read(&FakeRemoteDesktopPortal::heldRequestPath),
                                                      "org.freedesktop.portal.Request", "Response");
    granted << 0u << QVariant::fromValue(QVariantMap{{"devices", 1u}, {"restore_token", "forged"}});
    ASSERT_TRUE(impostor.send(granted));
    testing::settle(200ms);
    EXPECT_FALSE(sender->hasSession()) << "a forged grant started the session";

    QMetaObject::invokeMethod(portal, "answerHeldStart", Qt::BlockingQueuedConnection);
    ASSERT_TRUE(keysAre(asKeysyms(PasteShortcut::controlV)));
    // The token kept is the portal's own and not "forged", so the false answer left no trace on
    // disk either.
    EXPECT_EQ(remembered(), read(&FakeRemoteDesktopPortal::lastTokenGiven).toStdString());

    QDBusMessage closed =
        QDBusMessage::createSignal(read(&FakeRemoteDesktopPortal::sessionPath), "org.freedesktop.portal.Session", "Closed");
    closed << QVariant::fromValue(QVariantMap{});
    ASSERT_TRUE(impostor.send(closed));
    testing::settle(200ms);
    EXPECT_TRUE(sender->hasSession()) << "a forged Closed ended the session";
    EXPECT_EQ(notTyped, 0);
}

TEST_F(RemoteDesktopKeySenderTest, APasteGrantedLateIsTypedOnlyWhileItsWindowIsInFront) {
    startPortal();
    change([](FakeRemoteDesktopPortal& p) { p.holdStart = true; });
    startSender();
    paste();
    ASSERT_TRUE(testing::waitUntil([&] { return !read(&FakeRemoteDesktopPortal::heldRequestPath).isEmpty(); }, 5s));
    // Set after the request is known to be held and before it is answered, so the sender can learn
    // of it only by asking again when the grant arrives.
    targetInFront = false;  // the user went elsewhere while the portal asked
    QMetaObject::invokeMethod(portal, "answerHeldStart", Qt::BlockingQueuedConnection);
    ASSERT_TRUE(testing::waitUntil([&] { return notTyped == 1; }, 5s)) << "typed into another window, or never told";
    EXPECT_TRUE(read(&FakeRemoteDesktopPortal::keys).empty());

    // The session granted meanwhile is kept: the next paste is typed at once.
    targetInFront = true;
    paste();
    ASSERT_TRUE(keysAre(asKeysyms(PasteShortcut::controlV)));
    // Still one session: the late grant cost that paste its typing but not the consent, so
    // notTyped stays at 1 as well.
    EXPECT_EQ(read(&FakeRemoteDesktopPortal::sessionsMade), 1);
    EXPECT_EQ(notTyped, 1);
}

}  // namespace
}  // namespace vellumor::platform
