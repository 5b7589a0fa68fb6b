// The overlay on sway: a picture near the bottom of the screen, in its place at each size,
// gone when hidden, and never between the keyboard and the window that has the focus.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>

#include "TestSupport.h"
#include "app/platform/PasteboardTypes.h"
#include "app/platform/wayland/LayerOverlay.h"
#include "app/platform/wayland/WaylandConnection.h"
#include "app/platform/wayland/WaylandKeySender.h"
#include "app/platform/wayland/WaylandPasteboard.h"

namespace vellumor::platform {
namespace {

using namespace std::chrono_literals;
using testing::Helper;
using testing::waitUntil;

QRect outputRect() {
    const auto outputs = QJsonDocument::fromJson(testing::run("swaymsg", {"-r", "-t", "get_outputs"}).output).array();
    const QJsonObject rect = outputs.first().toObject()["rect"].toObject();
    return QRect(rect["x"].toInt(), rect["y"].toInt(), rect["width"].toInt(), rect["height"].toInt());
}

bool viewFocused(qint64 pid) {
    const auto tree = testing::run("swaymsg", {"-r", "-t", "get_tree"});
    std::vector<QJsonObject> nodes{QJsonDocument::fromJson(tree.output).object()};
    while (!nodes.empty()) {
        const QJsonObject node = nodes.back();
        nodes.pop_back();
        if (node.value("focused").toBool() && node.value("pid").toInteger() == pid) return true;
        for (const char* children : {"nodes", "floating_nodes"})
            for (const auto& child : node.value(children).toArray()) nodes.push_back(child.toObject());
    }
    return false;
}

// Whether every pixel on the screen in `area` is `colour`, as grim captures it.
bool screenIs(const QRect& area, const QColor& colour) {
    const QString geometry = QString("%1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    const auto capture = testing::run("grim", {"-t", "ppm", "-g", geometry, "-"});
    QImage shot;
    if (capture.exitCode != 0 || !shot.loadFromData(capture.output, "PPM")) return false;
    if (shot.size() != area.size()) return false;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y).rgb() != colour.rgb()) return false;
    return true;
}

QImage card(QSize size, const QColor& colour) {
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(colour);
    return picture;
}

class LayerOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        connection_ = WaylandConnection::open();
        ASSERT_TRUE(connection_ && LayerOverlay::isOffered(*connection_)) << "no compositor with layer-shell";
    }

    bool shows(const QRect& area, const QColor& colour) {
        return waitUntil([&] {
            connection_->dispatchArrived();
            return screenIs(area, colour);
        });
    }

    std::unique_ptr<WaylandConnection> connection_;
};

// Each picture is centred `gap` pixels above the bottom edge: the first (a new surface),
// one of another size (placed again), one of the same size (drawn over the last).
TEST_F(LayerOverlayTest, ShowsEachPictureCentredAboveTheBottomEdgeAndNothingOnceHidden) {
    struct Case {
        QSize size;
        int gap;
        QColor colour;
    };
    const std::vector<Case> cases{
        {{160, 40}, 100, QColor(0xcc, 0x22, 0x33)},
        {{240, 60}, 100, QColor(0x22, 0x44, 0xcc)},
        {{240, 60}, 100, QColor(0x22, 0xaa, 0x44)},
        {{240, 60}, 30, QColor(0xdd, 0xaa, 0x11)},
    };
    const QRect output = outputRect();
    ASSERT_FALSE(output.isEmpty());
    LayerOverlay overlay(*connection_);
    QRect shown;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour.name().toStdString());
        overlay.show(card(c.size, c.colour), c.gap);
        shown = QRect(QPoint(output.x() + (output.width() - c.size.width()) / 2,
                             output.y() + output.height() - c.gap - c.size.height()),
                      c.size);
        EXPECT_TRUE(shows(shown, c.colour)) << "not in its place";
    }
    overlay.hide();
    EXPECT_TRUE(waitUntil([&] {
        connection_->dispatchArrived();
        return !screenIs(shown, cases.back().colour);
    })) << "still on the screen once hidden";
}

// While the overlay is up the window with the focus keeps it: a paste typed then reaches it.
TEST_F(LayerOverlayTest, TheWindowWithTheFocusKeepsTheKeyboardWhileThePictureIsShown) {
    // Made first: a virtual keyboard new to the session has its first keys dropped by Qt.
    WaylandKeySender keys(*connection_);
    qputenv("QT_QPA_PLATFORM", "wayland");
    Helper target(VELLUMOR_PASTE_TARGET, {});
    ASSERT_TRUE(target.line("ready"));
    ASSERT_TRUE(waitUntil([&] { return viewFocused(target.pid()); }));

    LayerOverlay overlay(*connection_);
    const QRect output = outputRect();
    const QColor colour(0x33, 0x99, 0x99);
    overlay.show(card({200, 50}, colour), 80);
    ASSERT_TRUE(shows(QRect(output.x() + (output.width() - 200) / 2, output.y() + output.height() - 130, 200, 50),
                      colour));

    WaylandPasteboard pasteboard(*connection_);
    const auto before = pasteboard.changeCount();
    const std::string text = "typed past the overlay";
    pasteboard.write({{PasteboardTypes::string, Bytes(text.begin(), text.end())}});
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() != before; }));
    keys.sendPaste(PasteShortcut::controlV);
    std::optional<QByteArray> pasted;
    ASSERT_TRUE(waitUntil([&] {
        connection_->dispatchArrived();
        pasted = target.line("text:", 10ms);
        return pasted.has_value();
    })) << "the paste did not reach the window with the focus";
    EXPECT_EQ(*pasted, "text:" + QByteArray::fromStdString(text));
    EXPECT_TRUE(viewFocused(target.pid()));
}

}  // namespace
}  // namespace vellumor::platform
