/*
 * Tests the global shortcut held through KDE's kglobalaccel service, and the mapping from key
 * codes to Qt keys, without a KDE session. A fake service and its component object live on their
 * own thread behind a private session bus, and the shortcut reaches them over a second connection,
 * so its blocking calls can be answered. A test calls startService when it wants the service
 * present, then reads the fake's keys, flags and registrations under its mutex. Presses travel the
 * other way, as a signal of the component object that crosses the bus to the shortcut's callback.
 */
#include "app/platform/wayland/KGlobalAccelShortcut.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QProcess>
#include <QThread>
#include <mutex>

#include "PrivateSessionBus.h"
#include "TestSupport.h"
#include "app/platform/wayland/QtKeyCodes.h"

namespace vellumor::platform {
namespace {

using M = Hotkey::Modifiers;
// startService and TearDown spell out the object path made from this name, with underscores for
// dots, as getComponent returns it. They must change together.
const QString component = "app.vellumor.Vellumor";
const QString action = "toggle-panel";

// The component object kglobalaccel keeps for each application: it announces the presses.
class FakeComponent : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kglobalaccel.Component")
public:
    Q_INVOKABLE void press(const QString& componentUnique, const QString& actionUnique) {
        Q_EMIT globalShortcutPressed(componentUnique, actionUnique, 1234);
    }
Q_SIGNALS:
    // The parameter types make the D-Bus signature, two strings and a 64-bit integer, so another
    // integer type here would be another signal to a client.
    void globalShortcutPressed(const QString& componentUnique, const QString& actionUnique, qlonglong timestamp);
};

// kglobalaccel as far as a client sees it: actions are registered, a key goes to the
// first action that asks for it, and setShortcut answers with the keys it kept.
class FakeKGlobalAccel : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.KGlobalAccel")
public:
    // Guards the containers below: the slots change them on the service's thread while tests read
    // them on theirs.
    std::mutex mutex;
    std::map<QString, QList<int>> keysOfAction;  // by "component/action"
    std::set<QString> registered;
    std::vector<uint> flags;

public Q_SLOTS:
    void doRegister(const QStringList& actionId) {
        std::lock_guard lock(mutex);
        // The first two of the four strings name the action; a list of another length is ignored.
        if (actionId.size() == 4) registered.insert(actionId[0] + "/" + actionId[1]);
    }
    // Keeps the keys no other action holds. If another action has Meta+Shift+V and this one asks
    // for it alone, the answer is an empty list. An action's own earlier keys never count as
    // taken, so asking again replaces them.
    QList<int> setShortcut(const QStringList& actionId, const QList<int>& keys, uint setterFlags) {
        std::lock_guard lock(mutex);
        const QString name = actionId.value(0) + "/" + actionId.value(1);
        flags.push_back(setterFlags);
        // The flags are recorded even for an action that was never registered, but it gets no
        // keys.
        if (!registered.count(name)) return {};
        QList<int> kept;
        for (int key : keys) {
            bool taken = false;
            for (const auto& [other, held] : keysOfAction) taken |= other != name && held.contains(key);
            if (!taken) kept.append(key);
        }
        // An empty list is stored as well, so a refused action stays known until it is
        // unregistered.
        keysOfAction[name] = kept;
        return kept;
    }
    bool unregister(const QString& componentUnique, const QString& actionUnique) {
        std::lock_guard lock(mutex);
        const QString name = componentUnique + "/" + actionUnique;
        keysOfAction.erase(name);
        return registered.erase(name) > 0;
    }
    QDBusObjectPath getComponent(const QString& componentUnique) {
        return QDBusObjectPath("/component/" + QString(componentUnique).replace('.', '_'));
    }
};

// A session bus of the test's own, with the fake service on a thread of its own: the
// shortcut's calls block until answered.
class KGlobalAccelShortcutTest : public testing::OnPrivateSessionBus<KGlobalAccelShortcutTest> {
protected:
    void SetUp() override {
        ASSERT_FALSE(address.isEmpty()) << "dbus-daemon did not start";
        serviceThread.start();
        service->moveToThread(&serviceThread);
        componentObject->moveToThread(&serviceThread);
        serviceBus = QDBusConnection::connectToBus(address, "fake-kglobalaccel");
        clientBus = QDBusConnection::connectToBus(address, "client");
        ASSERT_TRUE(serviceBus.isConnected() && clientBus.isConnected());
    }
    void TearDown() override {
        // Done on the service's thread and waited for, so no call from the bus can reach the two
        // objects once their deletion is asked for.
        QMetaObject::invokeMethod(service, [&] {
            serviceBus.unregisterObject("/kglobalaccel");
            serviceBus.unregisterObject("/component/app_vellumor_Vellumor");
            serviceBus.unregisterService("org.kde.kglobalaccel");
        }, Qt::BlockingQueuedConnection);
        QDBusConnection::disconnectFromBus("fake-kglobalaccel");
        QDBusConnection::disconnectFromBus("client");
        // Asked for before quit, since a finishing thread still carries out pending deletions of
        // its objects.
        service->deleteLater();
        componentObject->deleteLater();
        serviceThread.quit();
        serviceThread.wait();
    }
    void startService() {
        // Registered from the service's thread, where the bus's helper objects must live.
        bool registered = false;
        QMetaObject::invokeMethod(service, [&] {
            // Without the exported signals the component's presses would never leave the process.
            const auto exported = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals;
            // The name comes last: whoever sees the service on the bus finds its objects already
            // there.
            registered = serviceBus.registerObject("/kglobalaccel", service, exported) &&
                         serviceBus.registerObject("/component/app_vellumor_Vellumor", componentObject, exported) &&
                         serviceBus.registerService("org.kde.kglobalaccel");
        }, Qt::BlockingQueuedConnection);
        ASSERT_TRUE(registered);
    }
    void press(const QString& componentUnique, const QString& actionUnique) {
        // Called by name and queued, so the signal is emitted on the component's own thread. It
        // returns at once, and a test must wait for the press to arrive.
        QMetaObject::invokeMethod(componentObject, "press", Qt::QueuedConnection, Q_ARG(QString, componentUnique),
                                  Q_ARG(QString, actionUnique));
    }
    // An unknown action and one that holds no keys both give an empty list.
    QList<int> keysOf(const QString& name) {
        std::lock_guard lock(service->mutex);
        auto found = service->keysOfAction.find(name);
        return found == service->keysOfAction.end() ? QList<int>{} : found->second;
    }

    QThread serviceThread;
    // Deleted on their own thread as it ends, where the bus relays their signals.
    FakeKGlobalAccel* service = new FakeKGlobalAccel;
    FakeComponent* componentObject = new FakeComponent;
    QDBusConnection serviceBus{QString()};
    QDBusConnection clientBus{QString()};
};

TEST(QtKeyCodesTest, AKeyPositionIsTheKeyItTypesOnTheUsLayout) {
    // Each row pairs a key code and its modifiers with the expected Qt combination. Command
    // becomes META and option ALT, so code 49 with control and option is Ctrl+Alt+Space. A code
    // stands for a position, as with 50, which gives the unshifted QuoteLeft.
    const std::vector<std::pair<Hotkey, QKeyCombination>> cases{
        {Hotkey::defaultHotkey(), Qt::META | Qt::SHIFT | Qt::Key_V},
        {{49, {M::control | M::option}}, Qt::CTRL | Qt::ALT | Qt::Key_Space},
        {{44, {M::command}}, Qt::META | Qt::Key_Slash},
        {{50, {M::control}}, Qt::CTRL | Qt::Key_QuoteLeft},
        {{29, {M::command}}, Qt::META | Qt::Key_0},
        {{96, {}}, Qt::Key_F5},
        {{36, {M::command}}, Qt::META | Qt::Key_Return},
        {{117, {M::control}}, Qt::CTRL | Qt::Key_Delete},  // forward delete
        {{126, {M::command}}, Qt::META | Qt::Key_Up},
    };
    for (const auto& [hotkey, expected] : cases)
        EXPECT_EQ(QtKeyCodes::combination(hotkey), expected.toCombined()) << hotkey.keyCode;
    // A code outside the table gives no value at all, so it cannot be registered as some other
    // key.
    EXPECT_EQ(QtKeyCodes::combination({52, {M::command}}), std::nullopt) << "no key position";
}

TEST_F(KGlobalAccelShortcutTest, AvailableOnceTheServiceIsOnTheBus) {
    EXPECT_FALSE(KGlobalAccelShortcut::isAvailable(clientBus));
    startService();
    EXPECT_TRUE(KGlobalAccelShortcut::isAvailable(clientBus));
    EXPECT_FALSE(KGlobalAccelShortcut::isAvailable(QDBusConnection(QString()))) << "no bus at all";
}

TEST_F(KGlobalAccelShortcutTest, RegistersDeliversPressesAndUnregisters) {
    startService();
    KGlobalAccelShortcut shortcut(clientBus);
    int presses = 0;
    shortcut.setOnPress([&] { ++presses; });

    ASSERT_TRUE(shortcut.registerHotkey(Hotkey::defaultHotkey()));
    EXPECT_EQ(keysOf(component + "/" + action), QList<int>{(Qt::META | Qt::SHIFT | Qt::Key_V).toCombined()});
    {
        std::lock_guard lock(service->mutex);
        // A single entry also shows that one registration made one setShortcut call.
        EXPECT_EQ(service->flags, std::vector<uint>{6u}) << "set as given, not a remembered shortcut";
    }

    press(component, action);
    ASSERT_TRUE(testing::waitUntil([&] { return presses == 1; }));
    // The two foreign presses go out before ours and the bus keeps their order, so by the time
    // ours is counted they have had their turn. A count of 2 then means they were ignored.
    press(component, "another-action");
    press("org.example.Other", action);
    press(component, action);
    ASSERT_TRUE(testing::waitUntil([&] { return presses == 2; }));
    testing::settle(std::chrono::milliseconds(100));
    EXPECT_EQ(presses, 2) << "only our action's presses count";

    ASSERT_TRUE(shortcut.registerHotkey({49, {M::option | M::command}}));
    // The list holds the new key alone: changing the hotkey gives up the old one.
    EXPECT_EQ(keysOf(component + "/" + action), QList<int>{(Qt::META | Qt::ALT | Qt::Key_Space).toCombined()});

    shortcut.unregister();
    EXPECT_TRUE(keysOf(component + "/" + action).isEmpty());
    press(component, action);
    testing::settle(std::chrono::milliseconds(100));
    EXPECT_EQ(presses, 2) << "no presses once unregistered";
}

TEST_F(KGlobalAccelShortcutTest, RefusesACombinationAnotherApplicationHolds) {
    startService();
    {
        std::lock_guard lock(service->mutex);
        service->registered.insert("org.kde.spectacle/RectangularRegionScreenShot");
        // This is the default hotkey, so the fake answers the shortcut's request with no keys.
        service->keysOfAction["org.kde.spectacle/RectangularRegionScreenShot"] = {(Qt::META | Qt::SHIFT | Qt::Key_V).toCombined()};
    }
    KGlobalAccelShortcut shortcut(clientBus);
    EXPECT_FALSE(shortcut.registerHotkey(Hotkey::defaultHotkey()));
    {
        std::lock_guard lock(service->mutex);
        EXPECT_FALSE(service->registered.count(component + "/" + action)) << "the refused action is dropped";
    }
    // The same object can try again after a refusal. It has to register its action anew, since the
    // fake gives no keys to an action that was dropped.
    EXPECT_TRUE(shortcut.registerHotkey({9, {M::control | M::command}}));
}

TEST_F(KGlobalAccelShortcutTest, RefusedWithoutTheService) {
    KGlobalAccelShortcut shortcut(clientBus);
    EXPECT_FALSE(shortcut.registerHotkey(Hotkey::defaultHotkey()));
}

}  // namespace
}  // namespace vellumor::platform

#include "KGlobalAccelShortcutTests.moc"
