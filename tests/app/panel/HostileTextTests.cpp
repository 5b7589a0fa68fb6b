// Copied text is shown, never interpreted: markup, style sheets that load files, pictures,
// direction controls and very long lines go through every view of the panel as they are.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTextLayout>

#include "../shared/FifoWatch.h"
#include "SampleHistory.h"
#include "app/panel/HistoryList.h"
#include "app/panel/PanelView.h"
#include "app/panel/PanelWidgets.h"
#include "app/panel/RowText.h"
#include "app/panel/Toast.h"
#include "app/shared/ThumbnailCache.h"

namespace vellumor {
namespace {

using namespace std::chrono_literals;

QString q(const std::string& text) { return QString::fromStdString(text); }

// The text as a reader sees it: direction controls take no room.
QString visible(QString text) {
    static const QRegularExpression controls(QStringLiteral("[\u202A-\u202E\u2066-\u2069]"));
    return text.remove(controls);
}

struct Hostile {
    const char* name;
    std::string text;
};

// What a web page or another user can put on the clipboard; `file` is a FIFO, which
// blocks forever whoever opens it to read.
std::vector<Hostile> hostileTexts(const std::string& file) {
    return {
        {"markup", "mailto:x<b>bold</b>"},
        {"a style that loads a file", "mailto:x<style>p{background-image:url(" + file + ")}</style><p>y"},
        {"a picture", "<img src=\"" + file + "\">"},
        {"a picture by file URL", "https://example.org/<img src='file://" + file + "'>"},
        {"a table with a background", "<table background=\"" + file + "\"><tr><td>cell</td></tr></table>"},
        {"a right-to-left override", "\u202Egnp.exe"},
        {"an isolate left open and a stray closing one", "\u2069\u2067abc \u202B"},
        {"right-to-left letters", "שלום עולם"},
        {"a 10,000-character line", "https://www." + std::string(10000 - 12, 'w')},
    };
}

// No label under `root` would read its text as markup.
void expectNoLabelReadsMarkup(QWidget* root) {
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (label->textFormat() == Qt::PlainText) continue;
        EXPECT_FALSE(Qt::mightBeRichText(label->text()))
            << "label " << label->objectName().toStdString() << ": " << label->text().left(60).toStdString();
    }
}

// Every widget under `area` stays inside its width.
void expectWithinWidth(QWidget* area) {
    for (const QWidget* child : area->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(area)) continue;
        const int right = child->mapTo(area, QPoint(child->width(), 0)).x();
        EXPECT_LE(right, area->width()) << child->metaObject()->className() << " "
                                        << child->objectName().toStdString();
    }
}

// Whether the last `ours` characters of `shown`, our own words after a copied text, are
// drawn at the right end and in their own order, as in a line laid out left to right.
bool endKeepsItsPlace(const QString& shown, qsizetype ours) {
    QTextLayout layout(shown, QFont());
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e7);
    layout.endLayout();
    const int start = static_cast<int>(shown.size() - ours);
    qreal previous = line.cursorToX(start);
    for (int i = 0; i < start; ++i)
        if (line.cursorToX(i) > previous) return false;
    for (int i = start + 1; i <= shown.size(); ++i) {
        const qreal x = line.cursorToX(i);
        if (x <= previous) return false;
        previous = x;
    }
    return true;
}

template <typename T> T* find(QWidget* root, const char* name) {
    return root->findChild<T*>(QString::fromLatin1(name));
}

// The one entry of each kind, its text, file name and source all the hostile text.
struct HostileDesk {
    sample::Fixture fixture;
    std::unique_ptr<PanelView> view;

    HostileDesk(const std::string& text, const std::string& fifo) {
        sample::Builder history(fixture.store);
        const Date now = fixture.time;
        std::string fileName = text;
        std::replace(fileName.begin(), fileName.end(), '/', '_');
        history.text(text, now - 1min, text);
        history.link(text + "\n", now - 2min, text);  // another entry: the link is shown trimmed
        history.image(120, 80, now - 3min, text);
        history.files({"/nowhere/" + fileName, fifo}, now - 4min, text);
        history.write();
        fixture.load();
        fixture.model->preparePanel();
        view = std::make_unique<PanelView>(*fixture.model, PanelActions{}, nullptr);
        view->show();
    }
    AppModel& model() { return *fixture.model; }
    // Draws the whole panel, as it appears on screen.
    void draw() {
        QCoreApplication::processEvents();
        ThumbnailCache::shared().waitForLoads();
        (void)view->grab();
    }
};

TEST(HostileText, IsShownAsWrittenInEveryViewAndOpensNothing) {
    testing::FifoWatch fifo;
    ASSERT_TRUE(fifo.made());
    for (const Hostile& hostile : hostileTexts(fifo.path())) {
        SCOPED_TRACE(hostile.name);
        const QString text = q(hostile.text);
        HostileDesk d(hostile.text, fifo.path());
        PreviewPane* pane = d.view->preview();
        const QAbstractItemModel* rows = d.view->list()->view()->model();
        ASSERT_EQ(rows->rowCount(), 4);

        for (int row = 0; row < 4; ++row) {
            d.model().select(d.model().result(static_cast<std::size_t>(row)).id);
            d.draw();
            const ClipItem& item = *pane->shownItem();
            SCOPED_TRACE(rawValue(item.kind));
            EXPECT_FALSE(fifo.opened());
            expectNoLabelReadsMarkup(d.view.get());
            expectWithinWidth(pane);

            // The row: the title (on one line, cut after 120 characters) and the source.
            const QModelIndex index = rows->index(row, 0);
            if (item.kind == ClipKind::text || item.kind == ClipKind::link) {
                EXPECT_TRUE(index.data(Qt::DisplayRole).toString().startsWith(text.left(100)));
            }
            const QString subtitle = index.data(HistoryListModel::SubtitleRole).toString();
            EXPECT_TRUE(visible(subtitle).contains(visible(text)));
            EXPECT_TRUE(endKeepsItsPlace(subtitle, subtitle.size() - subtitle.lastIndexOf(QStringLiteral(" · "))))
                << "the age after the source";
            // The footer.
            EXPECT_EQ(visible(find<ElidedLabel>(pane, "copiedFrom")->text()), visible(QStringLiteral("From ") + text));

            switch (item.kind) {
            case ClipKind::text:
                EXPECT_TRUE(find<QTextEdit>(pane, "textPreview")->toPlainText().startsWith(text.left(6000)));
                break;
            case ClipKind::link: {
                auto* whole = find<MiddleCutLabel>(pane, "linkText");
                EXPECT_EQ(whole->fullText(), text.trimmed());
                // Both cut to their lines, long words broken rather than run past the edge.
                for (MiddleCutLabel* shown : {whole, find<MiddleCutLabel>(pane, "linkHost")}) {
                    EXPECT_LE(shown->document()->idealWidth(), shown->viewport()->width());
                    EXPECT_LE(shown->document()->size().height(), shown->viewport()->height());
                }
                break;
            }
            case ClipKind::file: {
                const auto names = pane->findChildren<ElidedLabel*>(QStringLiteral("fileName"));
                ASSERT_EQ(names.size(), 2);
                EXPECT_EQ(names[0]->text(), QString(text).replace(u'/', u'_'));
                EXPECT_TRUE(endKeepsItsPlace(index.data(Qt::DisplayRole).toString(), 4)) << "the count after the name";
                break;
            }
            case ClipKind::image: break;
            }
        }

        // A search pasted into the field that finds nothing: the empty state names it.
        d.model().setQuery(hostile.text + " none");
        d.draw();
        EXPECT_TRUE(d.view->list()->showsEmptyState());
        EXPECT_TRUE(visible(d.view->list()->emptyState()->title()).contains(visible(text).left(100)));
        EXPECT_TRUE(endKeepsItsPlace(d.view->list()->emptyState()->title(), 2)) << "the closing quote";
        const auto* title = d.view->list()->emptyState()->findChild<MiddleCutLabel*>();
        EXPECT_LE(title->document()->idealWidth(), title->viewport()->width());
        EXPECT_LE(title->document()->size().height(), title->viewport()->height());
        expectWithinWidth(d.view->list());
        // A message that names a file.
        d.model().setBanner(hostile.text);
        d.draw();
        EXPECT_EQ(d.view->bannerText()->text(), text);
        expectNoLabelReadsMarkup(d.view.get());
        EXPECT_FALSE(fifo.opened());

        Toast::show(text);
        Toast& toast = Toast::instance();
        (void)toast.grab();
        EXPECT_EQ(toast.text(), text);
        EXPECT_LE(toast.width(), Toast::maxTextWidth + 100);
        expectNoLabelReadsMarkup(&toast);
        EXPECT_FALSE(fifo.opened());
    }
    Toast::instance().hide();
}

}  // namespace
}  // namespace vellumor
