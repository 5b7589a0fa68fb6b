// The mouse selection on X11: a slow drag across a terminal's text is one entry with the
// option on, and none with it off.
#include <QRegularExpression>

#include "EndToEnd.h"

namespace vellumor::e2e {
namespace {

// The terminal's window, once it is on the screen.
std::optional<QString> windowOf(qint64 pid) {
    std::optional<QString> found;
    waitUntil([&] {
        const auto windows = testing::run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)});
        const QString first = QString::fromUtf8(windows.output).section('\n', 0, 0).trimmed();
        if (!first.isEmpty()) found = first;
        return found.has_value();
    });
    return found;
}

// Presses the first button at the start of the terminal's first line and moves along it
// in small steps, as a person drags slowly, then lets go.
void dragAcrossFirstLine(const QString& window) {
    testing::run("xdotool", {"mousemove", "--window", window, "3", "8"});
    testing::settle(200ms);
    testing::run("xdotool", {"mousedown", "1"});
    for (int x = 10; x <= 330; x += 16) {
        testing::run("xdotool", {"mousemove", "--window", window, QString::number(x), "8"});
        testing::settle(120ms);
    }
    testing::run("xdotool", {"mouseup", "1"});
}

TEST(MouseSelectionTest, ASlowDragInATerminalIsOneEntryWithTheOptionOnAndNoneWithItOff) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        const fs::path data = dataFolder(on ? "data-selection-on" : "data-selection-off");
        std::ofstream(data / "settings.json")
            << (on ? R"({"hasSeenWelcome":true,"recordMouseSelections":true})" : R"({"hasSeenWelcome":true})");
        Program program(data);
        ASSERT_TRUE(program.waitUntilReady());
        // Recording, as a copy shows.
        auto owner = copyText("recording");
        ASSERT_TRUE(waitUntil([&] { return entryWithText(data, "recording").has_value(); }));

        testing::Helper terminal("stterm", {"-e", "sh", "-c", "printf 'alpha beta gamma delta epsilon zeta\\n'; exec sleep 600"});
        const auto window = windowOf(terminal.pid());
        ASSERT_TRUE(window) << "the terminal never showed";
        testing::settle(500ms);
        dragAcrossFirstLine(*window);
        const auto selected = testing::run("xclip", {"-o", "-selection", "primary"});
        ASSERT_TRUE(QString::fromUtf8(selected.output).startsWith("alpha beta")) << selected.output.toStdString();

        const std::size_t expected = on ? 2 : 1;
        waitUntil([&] { return entriesIn(data).size() > expected; }, 4s);
        const auto entries = entriesIn(data);
        ASSERT_EQ(entries.size(), expected);
        if (on) EXPECT_EQ(entries.front().text, selected.output.toStdString());
    }
}

}  // namespace
}  // namespace vellumor::e2e
