// A session bus of a test's own. It starts no service on demand: what a test finds on it
// is what the test put there, whatever the machine has installed (KDE's packages bring
// service files, kglobalaccel's among them).
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace vellumor::testing {

class PrivateSessionBus {
public:
    PrivateSessionBus() {
        if (!folder_.isValid()) return;
        const QString config = folder_.filePath("session.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return;
        // No <standard_session_servicedirs/>: nothing is started on demand.
        file.write("<busconfig>\n"
                   "  <type>session</type>\n"
                   "  <listen>unix:dir=" + QFile::encodeName(folder_.path()) + "</listen>\n"
                   "  <auth>EXTERNAL</auth>\n"
                   "  <policy context=\"default\">\n"
                   "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                   "    <allow eavesdrop=\"true\"/>\n"
                   "    <allow own=\"*\"/>\n"
                   "  </policy>\n"
                   "</busconfig>\n");
        file.close();
        daemon_.start("dbus-daemon", {"--config-file=" + config, "--nofork", "--print-address=1"});
        if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000)) return;
        address_ = QString::fromUtf8(daemon_.readLine().trimmed());
    }
    ~PrivateSessionBus() {
        daemon_.kill();
        daemon_.waitForFinished(2000);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when the daemon did not start.
    const QString& address() const { return address_; }

private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
};

// A suite whose tests share one private bus, started once for the suite (`Suite` is the
// suite itself, so that each suite has a bus of its own). `address` is empty when the
// daemon did not start.
template <class Suite, class Base = ::testing::Test>
class OnPrivateSessionBus : public Base {
public:
    static void SetUpTestSuite() {
        bus_ = new PrivateSessionBus;
        address = bus_->address();
    }
    static void TearDownTestSuite() {
        delete bus_;
        bus_ = nullptr;
    }

protected:
    static inline QString address;

private:
    static inline PrivateSessionBus* bus_ = nullptr;
};

}  // namespace vellumor::testing
