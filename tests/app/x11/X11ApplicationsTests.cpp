/*
 * Checks that windows on a live X server are matched to installed applications and can be brought
 * back to the front. The suite setup writes two desktop entries, which the lookups turn into ids,
 * names and icons. Tests that need a foreign window start a helper process, wait for its ready
 * line and then poll until its process is frontmost. The record they get back carries a window
 * token, which is used to set a property on the window or to activate it later.
 */
#include "app/platform/x11/X11Applications.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TestSupport.h"

namespace vellumor::platform {
namespace {

namespace fs = std::filesystem;

// The probe window's WM_CLASS is ("paste_target", "VellumorProbe"); its desktop entry
// is installed in the scratch data folder that run-with-xvfb.sh set up.
void installEntry(const std::string& id, const std::string& body) {
    // XDG_DATA_HOME must be set before this runs, because a path cannot be built from a null
    // pointer.
    const fs::path folder = fs::path(std::getenv("XDG_DATA_HOME")) / "applications";
    fs::create_directories(folder);
    // The unnamed stream closes at the end of the statement, so the entry is on disk when the
    // function returns.
    std::ofstream(folder / (id + ".desktop")) << "[Desktop Entry]\nType=Application\n" << body;
}

class X11ApplicationsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        installEntry("org.example.Probe", "Name=Probe Pad\nIcon=probe-pad\nStartupWMClass=VellumorProbe\nExec=paste_target\n");
        // Without a StartupWMClass this entry is not tied to the probe's window class; the first
        // test reaches it by its id.
        installEntry("org.example.GtkProbe", "Name=Gtk Probe\n");
    }

    std::optional<RunningApplication> waitForFrontmostProcess(qint64 pid) {
        std::optional<RunningApplication> found;
        testing::waitUntil([&] {
            found = applications_.frontmost();
            return found && found->processID == pid;
        });
        // After a timeout this is the last answer seen, so a result alone does not prove that pid
        // came to the front.
        return found;
    }

    X11Applications applications_;
};

TEST_F(X11ApplicationsTest, FindsTheFrontmostApplicationByIdAndName) {
    testing::Helper probe(VELLUMOR_PASTE_TARGET, {});
    ASSERT_TRUE(probe.line("ready"));
    auto front = waitForFrontmostProcess(probe.pid());
    ASSERT_TRUE(front);
    EXPECT_EQ(front->bundleID, "org.example.Probe");
    EXPECT_EQ(front->name, "Probe Pad");
    auto running = applications_.running("ORG.EXAMPLE.PROBE");
    ASSERT_TRUE(running);
    EXPECT_EQ(running->processID, probe.pid());
    EXPECT_EQ(running->name, "Probe Pad");
    EXPECT_EQ(applications_.running("org.example.Absent"), std::nullopt);

    // A GTK application names itself, and that wins over the window class.
    auto window = QString::number(front->windowToken);
    // The format 8u tells xprop to store the value as UTF-8 text.
    auto set = testing::run("xprop", {"-id", window, "-f", "_GTK_APPLICATION_ID", "8u", "-set",
                                      "_GTK_APPLICATION_ID", "org.example.GtkProbe"});
    ASSERT_EQ(set.exitCode, 0);
    auto gtk = applications_.frontmost();
    ASSERT_TRUE(gtk);
    EXPECT_EQ(gtk->bundleID, "org.example.GtkProbe");
    EXPECT_EQ(gtk->name, "Gtk Probe");
}

TEST_F(X11ApplicationsTest, LooksUpInstalledApplicationsIgnoringCase) {
    // The id comes back as the entry's file name spells it, not as the caller typed it.
    EXPECT_EQ(applications_.installed("ORG.EXAMPLE.PROBE"),
              (InstalledApplication{"org.example.Probe", "Probe Pad", "probe-pad"}));
    EXPECT_EQ(applications_.installed("org.example.Absent"), std::nullopt);
}

TEST_F(X11ApplicationsTest, ActivatesARememberedWindowAgain) {
    testing::Helper probe(VELLUMOR_PASTE_TARGET, {});
    ASSERT_TRUE(probe.line("ready"));
    auto remembered = waitForFrontmostProcess(probe.pid());
    ASSERT_TRUE(remembered);

    QWidget other;
    other.setWindowTitle("Vellumor test window");
    other.show();
    other.activateWindow();
    // Qt asks for the activation again once the window is mapped; let that be over first.
    ASSERT_TRUE(testing::waitUntil([&] { return other.isActiveWindow(); }));
    testing::settle();
    auto ours = applications_.frontmost();
    // Our own window must really be in front, or the activation below would prove nothing.
    ASSERT_TRUE(ours && ours->processID == QCoreApplication::applicationPid());

    EXPECT_TRUE(applications_.activate(*remembered));
    auto again = waitForFrontmostProcess(probe.pid());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->windowToken, remembered->windowToken);

    probe.process().kill();
    probe.process().waitForFinished(2000);
    // The window outlives the kill until the X server drops the client, so an activation may still
    // succeed for a moment.
    testing::waitUntil([&] { return !applications_.activate(*remembered); }, std::chrono::seconds(5));
    EXPECT_FALSE(applications_.activate(*remembered));
}

}  // namespace
}  // namespace vellumor::platform
