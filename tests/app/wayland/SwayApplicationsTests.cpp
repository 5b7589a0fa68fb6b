/*
 * Puts a hand-built window tree into a fake sway and checks which application SwayApplications
 * reports for it. The helpers build the tree as JSON, with one node marked as focused, and the
 * tests hand it to the fake before asking. The desktop entries are installed once for the suite,
 * while the fake and the object under test are made anew for each test. A node's id in the tree
 * comes back as the window token, and activation puts that token into the focus command sent to
 * sway.
 */
#include "app/platform/wayland/SwayApplications.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>

#include "DesktopEntryFiles.h"
#include "FakeSway.h"

namespace vellumor::platform {
namespace {

using testing::FakeSway;

// An Xwayland view is described by a null app_id and its class in `x11`. A native view leaves
// `x11` empty and then has no window_properties key at all, rather than an empty one.
QJsonObject view(qint64 id, QJsonValue appID, qint64 pid, QJsonObject x11 = {}) {
    QJsonObject node{{"id", id}, {"type", "con"}, {"name", "a title"}, {"pid", pid}, {"app_id", appID},
                     {"nodes", QJsonArray{}}, {"floating_nodes", QJsonArray{}}, {"focused", false}};
    if (!x11.isEmpty()) node.insert("window_properties", x11);
    return node;
}

QJsonObject container(qint64 id, const char* type, QJsonArray nodes, QJsonArray floating = {}) {
    return {{"id", id}, {"type", type}, {"name", "n"}, {"nodes", nodes}, {"floating_nodes", floating},
            {"focused", false}};
}

// Returns a copy of the tree in which the node with this id has the focus. The JSON types are
// values, so changed children have to be inserted again at every level on the way up. An id that
// no node has, such as 0, leaves the whole tree without focus.
QJsonObject withFocus(QJsonObject node, qint64 focused) {
    if (node.value("id").toInteger() == focused) node.insert("focused", true);
    for (const char* children : {"nodes", "floating_nodes"}) {
        QJsonArray changed;
        for (const QJsonValue& child : node.value(children).toArray()) changed.append(withFocus(child.toObject(), focused));
        node.insert(children, changed);
    }
    return node;
}

// Two outputs' worth of windows: native ones by app_id, Xwayland ones by class, a split
// container, a floating window and one of this very process.
QJsonObject tree(qint64 focused) {
    // The pid has to be that of a real process, since "ourselves" matches no entry and the running
    // program is what leads to org.example.Self.
    const qint64 self = ::getpid();
    QJsonObject workspace = container(
        3, "workspace",
        {view(10, "org.example.Editor", 1001),
         container(4, "con", {view(11, QJsonValue::Null, 1002, {{"class", "Gimp-2.10"}, {"instance", "gimp-2.10"}}),
                              view(12, "Alacritty", 1003)})},
        {view(13, "org.example.Unlisted", 1004)});
    QJsonObject otherWorkspace = container(6, "workspace", {view(14, "ourselves", self)});
    QJsonObject root = container(1, "root",
                                 {container(2, "output", {workspace}), container(5, "output", {otherWorkspace})});
    return withFocus(root, focused);
}

class SwayApplicationsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing::installEntry("org.example.Editor", "Name=Editor\nIcon=editor\n");
        testing::installEntry("gimp", "Name=GIMP\nStartupWMClass=Gimp-2.10\n");
        testing::installEntry("com.alacritty.Alacritty", "Name=Alacritty\nStartupWMClass=Alacritty\n");
        // Found by its program: the view's process runs this test binary.
        testing::installEntry("org.example.Self", "Name=Self\nExec=" +
                                                      QCoreApplication::applicationFilePath().toStdString() + " --x\n");
    }

    // Declared before `applications`, whose initializer reads the socket path, and so also
    // destroyed after it.
    FakeSway sway;
    SwayApplications applications{sway.path()};
};

TEST_F(SwayApplicationsTest, TheFocusedViewIsTheFrontmostApplication) {
    struct Case {
        qint64 focused;
        std::optional<std::string> bundleID, name;
        qint64 pid;
    };
    // The expected id is that of the desktop entry, not of the window. View 11 has no app_id, but
    // its class Gimp-2.10 equals the StartupWMClass of the entry gimp; view 12 reaches
    // com.alacritty.Alacritty the same way through its app_id. View 13 matches no entry, so its
    // app_id serves as both id and name.
    const std::vector<Case> cases{
        {10, "org.example.Editor", "Editor", 1001},
        {11, "gimp", "GIMP", 1002},                         // Xwayland: the window class
        {12, "com.alacritty.Alacritty", "Alacritty", 1003},  // an app_id that names no entry
        {13, "org.example.Unlisted", "org.example.Unlisted", 1004},  // floating, not installed
        {14, "org.example.Self", "Self", ::getpid()},  // our own windows count like any other
    };
    for (const auto& c : cases) {
        // One SwayApplications answers for all the trees, so a result remembered from an earlier
        // focus would fail the next case.
        sway.setTree(tree(c.focused));
        auto front = applications.frontmost();
        ASSERT_TRUE(front) << c.focused;
        EXPECT_EQ(front->bundleID, c.bundleID) << c.focused;
        EXPECT_EQ(front->name, c.name) << c.focused;
        EXPECT_EQ(front->processID, c.pid) << c.focused;
        EXPECT_EQ(front->windowToken, std::uint64_t(c.focused));
    }
}

TEST_F(SwayApplicationsTest, NoFrontmostApplicationWithoutAFocusedViewOrAnAnswer) {
    // Nodes 3 and 4 do get the focus here, but they hold other nodes and are not windows; 0 is the
    // id of no node.
    for (qint64 focused : {3, 4, 0}) {  // an empty workspace, a split container, nothing
        sway.setTree(tree(focused));
        EXPECT_EQ(applications.frontmost(), std::nullopt) << focused;
    }
    // With view 10 focused there would be an answer, so the missing one below comes from sway's
    // silence and not from the tree.
    sway.setTree(tree(10));
    sway.setSilent(true);
    EXPECT_EQ(applications.frontmost(), std::nullopt);
    EXPECT_EQ(applications.running("org.example.Editor"), std::nullopt);
}

TEST_F(SwayApplicationsTest, FindsRunningApplicationsAndActivatesTheirWindow) {
    sway.setTree(tree(10));
    // Looked up by display name here and by id in other letter case below; both lead to the view's
    // own id and pid.
    auto gimp = applications.running("GIMP");
    ASSERT_TRUE(gimp);
    EXPECT_EQ(gimp->windowToken, 11u);
    EXPECT_EQ(gimp->processID, 1002);
    auto alacritty = applications.running("com.alacritty.alacritty");
    ASSERT_TRUE(alacritty);
    EXPECT_EQ(alacritty->windowToken, 12u);
    EXPECT_EQ(applications.running("org.example.Absent"), std::nullopt);

    EXPECT_TRUE(applications.activate(*gimp));
    EXPECT_EQ(sway.commands(), std::vector<std::string>{"[con_id=11] focus"});

    // No node has id 99, so sway has nothing to focus. The count of 2 below is the command for
    // gimp plus the one for 99: an application without a window token must fail before anything is
    // sent.
    EXPECT_FALSE(applications.activate(RunningApplication{"gone", "Gone", 1, 99}));
    EXPECT_FALSE(applications.activate(RunningApplication{})) << "no window remembered";
    EXPECT_EQ(sway.commands().size(), 2u);
}

TEST_F(SwayApplicationsTest, InstalledApplicationsAreTheDesktopEntries) {
    // The id is matched without regard to case, but the answer carries the spelling of the entry's
    // file name.
    auto editor = applications.installed("ORG.EXAMPLE.EDITOR");
    ASSERT_TRUE(editor);
    EXPECT_EQ(*editor, (InstalledApplication{"org.example.Editor", "Editor", "editor"}));
    EXPECT_EQ(applications.installed("org.example.Unlisted"), std::nullopt);
}

}  // namespace
}  // namespace vellumor::platform
