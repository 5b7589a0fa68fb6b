/*
 * Checks the panel's wording, list, footer, bars and preview against small histories made for each
 * test. The text tests run tables of cases through functions that take an entry and return a
 * string. The view tests write entries to a store, load a model from it and show a real PanelView
 * over that model. They then change one side, by model calls or by simulated clicks and keys, and
 * read the effect on the other. Entries have to be written before the model loads, and ages count
 * back from the sample's fixed time, so row order is known in advance.
 */
#include <gtest/gtest.h>

#include <map>

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include "../TestSupport.h"
#include "SampleHistory.h"
#include "app/panel/HistoryList.h"
#include "app/panel/PanelView.h"
#include "app/panel/PanelWidgets.h"
#include "app/panel/RowText.h"
#include "app/shared/Keycap.h"
#include "core/Formatting.h"

namespace vellumor {
namespace {

using namespace std::chrono_literals;

// A fixed time zone keeps the expected ages the same on machines set to different zones.
Calendar utc() { return Calendar{"UTC"}; }

// Makes an unpinned entry dated five minutes before the reference time, which is why the tests
// below can share one age string. The random id keeps entries with equal content distinct.
ClipItem entry(ClipKind kind, std::string text, std::vector<std::string> paths = {},
               std::optional<ImageInfo> image = {}, std::optional<std::string> app = {}) {
    const Date at = sample::referenceTime() - 5min;
    return ClipItem::make(UUID::random(), kind, std::move(text), std::move(paths), std::move(image), {}, {},
                          std::move(app), at, at, false, "t:0");
}

TEST(RowText, TitlesAndSubtitlesOfEachKind) {
    const Strings en{AppLanguage::en};
    const Date now = sample::referenceTime();
    // Computed with the function that formats ages, so these cases check where the age stands in
    // the line and not how it is worded.
    const std::string age = RelativeTime::short_(now - 5min, now, AppLanguage::en, utc());
    const ImageInfo picture{1920, 1080, 500000, "x.png", std::nullopt};
    struct Case {
        const char* name;
        ClipItem item;
        std::string title;
        std::string subtitle;
    };
    const Case cases[] = {
        {"text on one line", entry(ClipKind::text, "  first line\n\tsecond  ", {}, {}, "Editor"), "first line second",
         "Editor · " + age},
        {"link with its host", entry(ClipKind::link, "https://www.example.org/a/b", {}, {}, "Browser"),
         "https://www.example.org/a/b", "example.org · Browser · " + age},
        {"mail link", entry(ClipKind::link, "mailto:ann@example.org"), "mailto:ann@example.org",
         "ann@example.org · " + age},
        {"link without a host", entry(ClipKind::link, "https://"), "https://", "Link · " + age},
        {"picture with its size", entry(ClipKind::image, "", {}, picture), "Image 1920 × 1080", age},
        {"picture without information", entry(ClipKind::image, ""), "Image", age},
        {"one file", entry(ClipKind::file, "", {"/home/ann/Report.pdf"}), "Report.pdf", age},
        {"three files", entry(ClipKind::file, "", {"/x/a.txt", "/x/b.txt", "/x/c.txt"}, {}, "Files"), "a.txt + 2",
         "3 files · Files · " + age},
        {"a folder", entry(ClipKind::file, "", {"/home/ann/Music/"}), "Music", age},
        {"empty application name", entry(ClipKind::text, "x", {}, {}, ""), "x", age},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RowText::title(c.item, en), c.title) << c.name;
        EXPECT_EQ(RowText::subtitle(c.item, now, en, utc()), c.subtitle) << c.name;
    }
    // A title keeps 120 characters and then gets an ellipsis, so 300 letters are cut to 120 and
    // the mark.
    const std::string longText(300, 'w');
    EXPECT_EQ(RowText::title(entry(ClipKind::text, longText), en), std::string(120, 'w') + "…");
}

// No value for the words means that the picture was not read, which differs from a picture that
// was read and held no text.
ClipItem pictureWithText(std::optional<std::string> words, std::optional<std::string> app = {}) {
    ClipItem item = entry(ClipKind::image, "", {}, ImageInfo{1920, 1080, 500000, "x.png", std::nullopt}, app);
    item.recognizedText = std::move(words);
    return item;
}

TEST(RowText, APicturesRowShowsTheWordsASearchFoundInItsTextInContext) {
    const std::string dialog = "File Edit View\nDo you want to save the changes you made to\n“Quarterly report.ods”?\n"
                               "Your changes will be lost if you don’t save them.\nDon’t Save  Cancel  Save";
    struct Case {
        const char* name;
        ClipItem item;
        std::string query;
        std::optional<std::string> match;
    };
    // The excerpt starts at the match that comes first in the text, not at the first query word:
    // "lost quarterly" shows "Quarterly", which stands before "lost". A word too long to fit is
    // cut at 40 characters in total: 20 of the address plus 20 letters, or 4 for "see ", 20 and
    // 16. A match in the application name, a loose match or a blank query gives no excerpt.
    const Case cases[] = {
        {"a word inside, cut on both sides at whole words", pictureWithText(dialog), "changes",
         "…to save the changes you made to…"},
        {"the first word, the line breaks read as spaces", pictureWithText(dialog), "file",
         "File Edit View Do you want to save the…"},
        {"the first word that holds any word of the query", pictureWithText(dialog), "lost quarterly",
         "…you made to “Quarterly report.ods”?…"},
        {"inside a word, whatever its case and accents", pictureWithText("Menu\nCAFÉ  Crème brûlée 4,50"), "BRULE",
         "…CAFÉ Crème brûlée 4,50"},
        {"full-width letters", pictureWithText("ＰＡＳＳＷＯＲＤ reset"), "password", "ＰＡＳＳＷＯＲＤ reset"},
        {"one long word", pictureWithText("https://example.org/" + std::string(60, 'a')), "example",
         "https://example.org/" + std::string(20, 'a') + "…"},
        {"a long matched word after a short one", pictureWithText("see https://example.org/" + std::string(60, 'a')),
         "example", "see https://example.org/" + std::string(16, 'a') + "…"},
        {"found by its application only", pictureWithText(dialog, "Calc"), "calc", std::nullopt},
        {"found loosely, letter by letter", pictureWithText(dialog), "fev", std::nullopt},
        {"no query", pictureWithText(dialog), "  ", std::nullopt},
        {"a picture that was not read", pictureWithText(std::nullopt), "save", std::nullopt},
        {"a text entry", entry(ClipKind::text, dialog), "save", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(RowText::recognizedMatch(c.item, c.query), c.match) << c.name;

    // The words take the row's second line while the search finds them.
    const Strings en{AppLanguage::en};
    const Date now = sample::referenceTime();
    const std::string age = RelativeTime::short_(now - 5min, now, AppLanguage::en, utc());
    const ClipItem shot = pictureWithText("Build failed: 3 errors", "Terminal");
    // Little is kept before the match. "failed: 3 " is ten characters and stays, while "Build "
    // would make it sixteen and is dropped behind the ellipsis.
    EXPECT_EQ(RowText::subtitle(shot, now, en, utc(), "errors"), "…failed: 3 errors");
    // This query matches the application and not the words, so the usual line with source and age
    // comes back, as it does without a query.
    EXPECT_EQ(RowText::subtitle(shot, now, en, utc(), "terminal"), "Terminal · " + age);
    EXPECT_EQ(RowText::subtitle(shot, now, en, utc()), "Terminal · " + age);
    // Words read in a picture are not ours: right-to-left ones stay inside their own run.
    const auto isolated = RowText::recognizedMatch(pictureWithText("שלום world"), "world");
    // Stops the test here when there is no match, since the next line reads the value.
    ASSERT_TRUE(isolated);
    // U+2068 opens an isolated run that takes its direction from its first strong letter, and
    // U+2069 closes it. The left-to-right matches above carry no such marks.
    EXPECT_EQ(*isolated, "\u2068שלום world\u2069");
}

TEST(RowText, DetailLinesOfEachKind) {
    const Strings en{AppLanguage::en};
    const ImageInfo picture{1920, 1080, 2500000, "x.png", std::nullopt};
    struct Case {
        const char* name;
        ClipItem item;
        std::optional<std::string> detail;
    };
    // The counts for "one two\nthree" are 13 characters with the line break included, 3 words and
    // 2 lines. A picture without information has no detail line at all, rather than an empty one.
    const Case cases[] = {
        {"text counts", entry(ClipKind::text, "one two\nthree"), en.format(S::statsLine, {13, 3, 2})},
        {"link", entry(ClipKind::link, "https://example.org"), "Link"},
        {"picture", entry(ClipKind::image, "", {}, picture),
         en.format(S::imageInfo, {"1920", "1080", ByteFormat::string(2500000, AppLanguage::en)})},
        {"picture without information", entry(ClipKind::image, ""), std::nullopt},
        {"one file", entry(ClipKind::file, "", {"/a"}), std::string(en[S::kindFile])},
        {"two files", entry(ClipKind::file, "", {"/a", "/b"}), en.format(S::kindFiles, {2})},
    };
    for (const Case& c : cases) EXPECT_EQ(PreviewText::detail(c.item, en), c.detail) << c.name;
}

TEST(RowText, PreviewCutsAndFolders) {
    // 6,000 characters is the longest text shown whole; one more brings the cut and the ellipsis.
    const std::string exact(6000, 'x');
    EXPECT_EQ(PreviewText::shown(exact), exact);
    EXPECT_EQ(PreviewText::shown(exact + "y"), exact + "…");
    // Characters, not bytes: 6,000 accented letters made of two scalars each are whole.
    std::string accented;
    // Each round adds one letter and one combining accent, 3 bytes together. The result is 18,000
    // bytes and 12,000 scalars, so a limit counted in either would cut it.
    for (int i = 0; i < 6000; ++i) accented += "e\u0301";
    EXPECT_EQ(PreviewText::shown(accented), accented);

    // The preview lists up to 50 files. At 50 there is no rest to mention, and at 51 the rest is
    // one.
    EXPECT_EQ(PreviewText::moreFiles(50), std::nullopt);
    EXPECT_EQ(PreviewText::moreFiles(51), "+ 1");
    EXPECT_EQ(PreviewText::folder("/home/ann/Documents/a.txt", "/home/ann"), "~/Documents");
    EXPECT_EQ(PreviewText::folder("/home/ann/a.txt", "/home/ann/"), "~");
    // "/home/annie" begins with the same letters as "/home/ann" but is another folder, so the home
    // folder must match as whole path parts before it becomes "~".
    EXPECT_EQ(PreviewText::folder("/home/annie/a.txt", "/home/ann"), "/home/annie");
    EXPECT_EQ(PreviewText::folder("/a.txt", "/home/ann"), "/");
}

// A model over a made history and the view over it, with the actions it calls recorded.
struct ViewDesk {
    // Declared first and so destroyed last: the view refers to this fixture's model and has to go
    // before it.
    sample::Fixture fixture;
    // Read by start(), so a test that wants another language sets it before that call. The same
    // holds for fixture.trusted when the first footer should show it.
    AppLanguage language = AppLanguage::en;
    // The id of each pasted entry, with true when it was asked for as plain text.
    std::vector<std::pair<UUID, bool>> pasted;
    int settingsAsked = 0;
    std::unique_ptr<PanelView> view;

    // Writes the entries, loads the model and shows the view, in that order, since the model reads
    // what is in the store when it loads.
    void start(const std::function<void(sample::Builder&)>& fill) {
        sample::Builder history(fixture.store);
        fill(history);
        history.write();
        fixture.load(language);
        fixture.model->preparePanel();
        PanelActions actions;
        // The actions keep a pointer to this desk, so it must stay where it is once started.
        actions.paste = [this](const ClipItem& item, bool plain) { pasted.emplace_back(item.id, plain); };
        actions.openGearMenu = [this] { ++settingsAsked; };
        view = std::make_unique<PanelView>(*fixture.model, actions, nullptr);
        view->show();
        // Lets the layout settle, because tests read row positions and click on them right after
        // start().
        QCoreApplication::processEvents();
    }
    AppModel& model() { return *fixture.model; }
    HistoryListView& list() { return *view->list()->view(); }
};

// Entry i is i + 1 minutes old. The list is newest first, so "entry 0" stands in row 0 and the
// numbers in the texts equal the row numbers.
void texts(sample::Builder& history, int count, Date now) {
    for (int i = 0; i < count; ++i) history.text("entry " + std::to_string(i), now - std::chrono::minutes(i + 1));
}

// Twelve rows go three past the last one that has a shortcut, so both sides of the limit are
// checked.
TEST(PanelView, RowsAre44HighWithBadgesOnTheFirstNineOnly) {
    ViewDesk d;
    d.start([&](auto& history) { texts(history, 12, d.fixture.time); });
    ASSERT_EQ(d.list().model()->rowCount(), 12);
    for (int row = 0; row < 12; ++row) {
        const QModelIndex index = d.list().model()->index(row, 0);
        // The rectangle from the list includes the gap between rows, and rowRect() takes that off
        // to give the painted row.
        EXPECT_EQ(HistoryRowDelegate::rowRect(d.list().visualRect(index)).height(), 44);
        const QVariant badge = index.data(HistoryListModel::BadgeRole);
        if (row < 9) EXPECT_EQ(badge.toString(), QString::fromUtf8("Ctrl+%1").arg(row + 1)) << row;
        else EXPECT_FALSE(badge.isValid()) << row;
    }
    // Stacked 1 apart.
    const QRect first = d.list().visualRect(d.list().model()->index(0, 0));
    const QRect second = d.list().visualRect(d.list().model()->index(1, 0));
    // 44 for the row and 1 for the gap.
    EXPECT_EQ(second.top() - first.top(), 45);
    EXPECT_EQ(d.view->list()->width(), 330);
    EXPECT_EQ(d.view->size(), QSize(720, 460));
}

// Ctrl+click marks and unmarks a row; the preview counts the marks and the footer offers
// the keys for marked rows only while there are any, Merge only for texts.
TEST(PanelView, CtrlClickMarksRowsAndTheViewsFollowTheMarks) {
    ViewDesk d;
    d.start([&](auto& history) {
        texts(history, 3, d.fixture.time);
        // An hour old, so it comes after the texts, in row 3.
        history.image(100, 80, d.fixture.time - 1h);
    });
    auto click = [&](int row) {
        // The position is looked up at the moment of the click, so it still fits if an earlier
        // click changed the layout.
        const QRect rect = d.list().visualRect(d.list().model()->index(row, 0));
        QTest::mouseClick(d.list().viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
    };
    auto labels = [&] {
        QStringList shown;
        for (const FooterBar::Hint& hint : d.view->footer()->hints()) shown << hint.label;
        return shown;
    };
    QLabel* line = d.view->preview()->marksLine();
    // isVisibleTo() asks whether the line would show whenever the view does, so the answer does
    // not depend on the state of the window itself.
    EXPECT_FALSE(line->isVisibleTo(d.view.get()));
    EXPECT_FALSE(labels().contains("Merge"));
    click(0);
    click(1);
    EXPECT_EQ(d.model().marks().count(), 2u);
    // Marking a row also moves the highlight to it.
    EXPECT_EQ(d.model().selectedIndex(), 1u);
    EXPECT_TRUE(line->isVisibleTo(d.view.get()));
    EXPECT_TRUE(line->text().startsWith("2 marked")) << line->text().toStdString();
    // While rows are marked, these hints replace the usual ones instead of joining them.
    EXPECT_EQ(labels(), QStringList({"Paste in order", "Mark", "Merge"}));
    click(3);  // the picture
    EXPECT_EQ(labels(), QStringList({"Paste in order", "Mark"}));
    EXPECT_TRUE(line->text().contains("cannot be merged"));
    // A second Ctrl+click takes a mark off again, so going over the three marked rows leaves none.
    for (int row : {0, 1, 3}) click(row);
    EXPECT_TRUE(d.model().marks().isEmpty());
    EXPECT_FALSE(line->isVisibleTo(d.view.get()));
    EXPECT_FALSE(labels().contains("Paste in order"));
}

TEST(PanelView, ClicksHighlightPasteAndOpenTheRowMenu) {
    ViewDesk d;
    d.start([&](auto& history) {
        texts(history, 3, d.fixture.time);
        // Pinning does not move the entry up: by its age it is still in row 3, where the menu
        // calls below expect it.
        history.image(100, 80, d.fixture.time - 1h).isPinned = true;
    });
    const QRect third = d.list().visualRect(d.list().model()->index(2, 0));
    QTest::mouseClick(d.list().viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
    EXPECT_EQ(d.model().selectedIndex(), 2u);
    // A single click only highlights; pasting takes a double click or a command.
    EXPECT_TRUE(d.pasted.empty());
    const QRect second = d.list().visualRect(d.list().model()->index(1, 0));
    QTest::mouseDClick(d.list().viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    // Exactly one paste, although a double click is made up of several presses and releases.
    ASSERT_EQ(d.pasted.size(), 1u);
    EXPECT_EQ(d.pasted[0], std::make_pair(d.model().result(1).id, false));
    EXPECT_EQ(d.model().selectedIndex(), 1u);

    auto titles = [](QMenu* menu) {
        QStringList shown;
        for (QAction* action : menu->actions()) shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return shown;
    };
    // The menu is made without a parent, so the test owns it and has to delete it.
    std::unique_ptr<QMenu> textMenu(d.list().makeRowMenu(0, nullptr));
    EXPECT_EQ(titles(textMenu.get()), QStringList({"Paste", "As plain text", "-", "Pin", "Delete"}));
    // The highlight is on row 1, yet row 0 is pasted: a menu acts on the row it was made for.
    // Index 1 is the plain text action.
    textMenu->actions()[1]->trigger();
    EXPECT_EQ(d.pasted.back(), std::make_pair(d.model().result(0).id, true));
    std::unique_ptr<QMenu> pictureMenu(d.list().makeRowMenu(3, nullptr));
    EXPECT_EQ(titles(pictureMenu.get()), QStringList({"Paste", "-", "Unpin", "Delete"}));
    // Separators count as actions. A picture has no plain text action, so Unpin is at index 2 and
    // Delete at 3.
    pictureMenu->actions()[2]->trigger();
    EXPECT_FALSE(d.model().result(3).isPinned);
    // Made again after the change, so that deletion is tried on a menu built for the entry as it
    // is now.
    std::unique_ptr<QMenu> again(d.list().makeRowMenu(3, nullptr));
    again->actions()[3]->trigger();
    EXPECT_EQ(d.model().resultCount(), 3u);
}

TEST(PanelView, EmptyStatesFollowTheSearchTheHistoryAndTheFilter) {
    struct Case {
        const char* name;
        bool emptyHistory;
        std::string query;
        ClipFilter filter;
        QString symbol;
        QString title;
        QString body;
    };
    const QString hotkeyBody = QString::fromUtf8(
        "Copy something and it appears here. Open this panel from any app with Super+Shift+V.");
    // An empty history outweighs the pinned filter in the wording but not in the symbol: that case
    // keeps the pin and still explains how to copy something. A query without matches names the
    // query.
    const Case cases[] = {
        {"no match", false, "zebra", ClipFilter::all, "magnifyingglass", QString::fromUtf8("Nothing matches “zebra”."), ""},
        {"empty history", true, "", ClipFilter::all, "doc.on.clipboard", "Nothing copied yet", hotkeyBody},
        {"nothing pinned", false, "", ClipFilter::pinned, "pin", "Pinned",
         "Pin the things you paste often. Pinned items are never removed."},
        {"empty history, pinned filter", true, "", ClipFilter::pinned, "pin", "Nothing copied yet", hotkeyBody},
        {"no pictures", false, "", ClipFilter::images, "doc.on.clipboard", "Nothing here yet.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewDesk d;
        d.start([&](auto& history) {
            if (!c.emptyHistory) texts(history, 2, d.fixture.time);
        });
        d.model().setFilter(c.filter);
        d.model().setQuery(c.query);
        ASSERT_TRUE(d.view->list()->showsEmptyState());
        EmptyState* empty = d.view->list()->emptyState();
        EXPECT_EQ(empty->symbol(), c.symbol);
        EXPECT_EQ(empty->title(), c.title);
        EXPECT_EQ(empty->body(), c.body);
    }
}

// Opened while the history is still loading, the panel shows no empty state for a history
// that exists: it stays blank, then lists the history with the first entry highlighted.
TEST(PanelView, APanelOpenedBeforeTheHistoryArrivesShowsItWithoutAnEmptyState) {
    struct Case {
        const char* name;
        int entries;
        bool emptyStateAfter;
    };
    const Case cases[] = {{"a history", 3, false}, {"no history", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewDesk d;
        sample::Builder history(d.fixture.store);
        texts(history, c.entries, d.fixture.time);
        history.write();
        // Loading in the background leaves the model empty for now. The desk's start() is not used
        // here, as it would load the history before the view exists.
        d.fixture.load(AppLanguage::en, {}, Platform::linuxDesktop, AppModel::HistoryLoading::inBackground);
        // If the history were already there, the checks below would not test an early opening.
        ASSERT_FALSE(d.model().isHistoryLoaded());
        d.model().preparePanel();
        d.view = std::make_unique<PanelView>(d.model(), PanelActions{}, nullptr);
        d.view->show();
        HistoryList* list = d.view->list();
        EXPECT_FALSE(list->showsEmptyState());
        EXPECT_EQ(d.list().model()->rowCount(), 0);
        std::vector<bool> shown;  // whether each page the column switched to was the empty state
        // Connected once the view is up, so it records just the page changes that the arriving
        // history causes.
        QObject::connect(list, &QStackedWidget::currentChanged, [&] { shown.push_back(list->showsEmptyState()); });

        ASSERT_TRUE(testing::waitUntil([&] { return d.model().isHistoryLoaded(); }));
        EXPECT_EQ(list->showsEmptyState(), c.emptyStateAfter);
        // The recorded list also catches a page shown for a moment. With entries there must be no
        // switch at all, and without them a single one, to the empty state.
        EXPECT_EQ(shown, c.emptyStateAfter ? std::vector<bool>{true} : std::vector<bool>{});
        EXPECT_EQ(d.list().model()->rowCount(), c.entries);
        if (c.entries > 0) {
            ASSERT_TRUE(d.model().selectedItem());
            // The newest entry is highlighted without a key press.
            EXPECT_EQ(d.model().selectedItem()->text, "entry 0");
        }
    }
}

TEST(PanelView, FooterHintsFollowTheHighlightAndThePermission) {
    ViewDesk d;
    d.start([&](auto& history) {
        history.text("words", d.fixture.time - 1min);
        history.image(100, 80, d.fixture.time - 2min).isPinned = true;
    });
    using Hint = FooterBar::Hint;
    FooterBar* footer = d.view->footer();
    EXPECT_EQ(footer->hints(), (std::vector<Hint>{{"Enter", "Paste"}, {"Alt+Enter", "As plain text"}, {"Ctrl+P", "Pin"},
                                                  {"Ctrl+Backspace", "Delete"}}));
    ASSERT_TRUE(footer->settingsButton());
    footer->settingsButton()->click();
    EXPECT_EQ(d.settingsAsked, 1);

    d.model().moveSelection(1);  // the pinned picture: no plain text
    // The pin hint names what the key would do now, so a pinned entry offers Unpin.
    EXPECT_EQ(footer->hints(), (std::vector<Hint>{{"Enter", "Paste"}, {"Ctrl+P", "Unpin"}, {"Ctrl+Backspace", "Delete"}}));

    // Where the desktop does not let us paste, Enter copies; there is no permission to ask
    // for, so the footer offers no button for one and keeps the gear.
    d.fixture.trusted = false;
    // Changing the fixture does not tell the view; this call makes the model read the permission
    // again.
    d.model().refreshAccessibility();
    EXPECT_EQ(footer->hints().front(), (Hint{"Enter", "Copy"}));
    // The gear is not a QPushButton, so an empty list here goes together with the gear found
    // below.
    EXPECT_EQ(footer->findChildren<QPushButton*>(), QList<QPushButton*>());
    EXPECT_TRUE(footer->settingsButton());

    d.model().setQuery("nothing like this");
    // With no entry highlighted the plain text hint goes away and the pin hint falls back to Pin.
    EXPECT_EQ(footer->hints(), (std::vector<Hint>{{"Enter", "Copy"}, {"Ctrl+P", "Pin"}, {"Ctrl+Backspace", "Delete"}}));
}

TEST(PanelView, FooterKeysFitThePanelInBothLanguages) {
    for (const AppLanguage language : allAppLanguages) {
        for (const bool trusted : {true, false}) {
            SCOPED_TRACE(std::string(rawValue(language)) + (trusted ? " pasting" : " copying"));
            ViewDesk d;
            d.language = language;
            // Both states are tried because the first hint reads Paste in one and Copy in the
            // other, and the words differ in width.
            d.fixture.trusted = trusted;
            d.start([&](auto& history) { history.text("words", d.fixture.time - 1min); });
            FooterBar* footer = d.view->footer();
            ASSERT_EQ(footer->hints().size(), 4u);  // the plain-text hint too: the widest footer
            // A layout that needs more than the footer's width would cut its hints or push the
            // panel wider. The next check rules out the second, as a widened footer would pass
            // this one.
            EXPECT_LE(footer->layout()->minimumSize().width(), footer->width());
            EXPECT_EQ(footer->width(), PanelView::width);
        }
    }
}

TEST(PanelView, BarsChipsAndTheSearchField) {
    ViewDesk d;
    d.start([&](auto& history) { texts(history, 3, d.fixture.time); });
    EXPECT_FALSE(d.view->pausedBar()->isVisibleTo(d.view.get()));
    EXPECT_FALSE(d.view->bannerBar()->isVisibleTo(d.view.get()));

    d.model().setPaused(true);
    EXPECT_TRUE(d.view->pausedBar()->isVisibleTo(d.view.get()));
    // The button acts on the model, and the bar then disappears because the setting changed, which
    // checks both directions at once.
    d.view->resumeButton()->click();
    EXPECT_FALSE(d.model().settings().isPaused);
    EXPECT_FALSE(d.view->pausedBar()->isVisibleTo(d.view.get()));

    d.model().setBanner("Could not save your history: disk full");
    EXPECT_TRUE(d.view->bannerBar()->isVisibleTo(d.view.get()));
    EXPECT_EQ(d.view->bannerText()->text(), "Could not save your history: disk full");
    d.view->bannerClose()->click();
    // Closing removes the message from the model, so the bar does not come back at the next
    // update.
    EXPECT_FALSE(d.model().banner());
    EXPECT_FALSE(d.view->bannerBar()->isVisibleTo(d.view.get()));

    const auto& chips = d.view->chips();
    ASSERT_EQ(chips.size(), 6u);
    QStringList labels;
    for (FilterChip* chip : chips) labels << chip->text();
    EXPECT_EQ(labels, QStringList({"All", "Pinned", "Text", "Links", "Images", "Files"}));
    EXPECT_TRUE(chips[0]->isChosen());
    // The labels above fix the order of the chips, so index 2 is Text. Choosing it has to release
    // All, as one filter applies at a time.
    chips[2]->click();
    EXPECT_EQ(d.model().filter(), ClipFilter::text);
    EXPECT_TRUE(chips[2]->isChosen());
    EXPECT_FALSE(chips[0]->isChosen());

    PanelSearchField* field = d.view->searchField();
    EXPECT_EQ(field->placeholderText(), "Search your clipboard");
    // Typed keys reach the model as its query, and below a query cleared in the model empties the
    // field.
    QTest::keyClicks(field, "entry 2");
    EXPECT_EQ(d.model().query(), "entry 2");
    d.model().setQuery("");
    EXPECT_EQ(field->text(), "");
}

// Looks a widget up by object name and type, and gives null when there is none, so tests can also
// check for absence. Look again after the highlight moves: the pane builds new widgets for the new
// entry, and an old pointer may be dead.
template <typename T> T* find(QWidget* root, const char* name) {
    return root->findChild<T*>(QString::fromLatin1(name));
}

TEST(PreviewPane, ShowsEachKindWithItsFooter) {
    QTemporaryDir files;
    const std::string present = files.path().toStdString() + "/here.txt";
    // Creates an empty file, so one of the two paths in the file entry exists and the other does
    // not.
    QFile(QString::fromStdString(present)).open(QIODevice::WriteOnly);
    const std::string gone = files.path().toStdString() + "/gone.txt";
    std::vector<std::string> many;
    // One more than the preview lists, for the line that counts the rest.
    for (int i = 0; i < 51; ++i) many.push_back("/nowhere/file" + std::to_string(i));

    ViewDesk d;
    // The ages set the row order, and the checks below go down one row at a time. An entry added
    // or moved here shifts the checks after it.
    d.start([&](auto& history) {
        const Date now = d.fixture.time;
        history.text(std::string(6001, 'z'), now - 1min, "Editor");
        history.link("  https://example.org/x\n", now - 2min);
        history.link("not a link at all", now - 3min);
        history.files({present, gone}, now - 4min);
        history.files(many, now - 5min);
        history.image(300, 200, now - 6min).isPinned = true;
    });
    PreviewPane* pane = d.view->preview();

    auto* text = find<QTextEdit>(pane, "textPreview");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toPlainText(), QString(6000, u'z') + QString::fromUtf8("…"));
    EXPECT_EQ(find<QWidget>(pane, "copiedFrom")->accessibleName(), "From Editor");

    d.model().moveSelection(1);
    ASSERT_TRUE(find<QWidget>(pane, "linkPreview"));
    EXPECT_EQ(find<MiddleCutLabel>(pane, "linkHost")->text(), "example.org");
    // The spaces and the line break around the copied link are not shown.
    EXPECT_EQ(find<MiddleCutLabel>(pane, "linkText")->fullText(), "https://example.org/x");
    EXPECT_TRUE(find<QWidget>(pane, "openLink"));
    EXPECT_FALSE(find<QWidget>(pane, "copiedFrom")) << "no source: no 'From' and no separator";
    EXPECT_FALSE(find<QWidget>(pane, "separator"));
    EXPECT_TRUE(find<QWidget>(pane, "copiedAt"));

    d.model().moveSelection(1);
    EXPECT_FALSE(find<QWidget>(pane, "openLink")) << "a text that is not a URL has no open button";

    d.model().moveSelection(1);
    const auto rows = pane->findChildren<QWidget*>(QStringLiteral("fileRow"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(rows[0]->property("missing").toBool());
    EXPECT_TRUE(rows[1]->property("missing").toBool());
    const auto folders = pane->findChildren<QWidget*>(QStringLiteral("fileFolder"));
    // For a missing file this note takes the place of the folder.
    EXPECT_EQ(folders[1]->accessibleName(), "No longer at this location");
    EXPECT_EQ(find<QWidget>(pane, "detail")->accessibleName(), "2 files");

    d.model().moveSelection(1);
    EXPECT_EQ(pane->findChildren<QWidget*>(QStringLiteral("fileRow")).size(), 50);
    EXPECT_EQ(find<QLabel>(pane, "moreFiles")->text(), "+ 1");

    d.model().moveSelection(1);
    ASSERT_TRUE(find<QWidget>(pane, "imagePreview"));
    EXPECT_EQ(find<QWidget>(pane, "imagePreview")->accessibleName(), "Image");
    EXPECT_TRUE(find<QWidget>(pane, "pinned"));

    d.model().setQuery("no such entry");
    // When the search matches nothing, the pane drops its entry and its widgets instead of keeping
    // the last ones.
    EXPECT_FALSE(pane->shownItem());
    EXPECT_FALSE(pane->content());
}

TEST(PreviewPane, APictureWithReadTextShowsItBelowAndCopiesItAsANewEntry) {
    std::string longText;
    for (int i = 0; i < 60; ++i) longText += "line " + std::to_string(i) + "\n";
    ViewDesk d;
    d.start([&](auto& history) {
        const Date now = d.fixture.time;
        const QImage shot = sample::saveDialog(260, 160);
        // Markup, an entity and white space at both ends show what the preview changes and what
        // the copy keeps. The other pictures have a long text, white space alone and no text.
        history.picture(shot, now - 1min, "Calc", "  <b>Save</b> &amp; changes?\n\nDon’t Save  Cancel \n");
        history.picture(shot, now - 2min, {}, longText);
        history.picture(shot, now - 3min, {}, " \n\t ");
        history.picture(shot, now - 4min, {}, std::nullopt);
    });
    d.view->resize(PanelView::width, PanelView::height);
    PreviewPane* pane = d.view->preview();
    // Both helpers search the pane at each call, because its widgets are replaced when the
    // highlight moves.
    const auto words = [&] { return find<QTextEdit>(pane, "recognizedText"); };
    const auto copyButton = [&] { return find<QPushButton>(pane, "copyRecognizedText"); };

    // Shown as read, markup and all, under the picture; selectable but not editable.
    ASSERT_TRUE(words());
    // The white space at both ends is trimmed for display. The markup and the blank line in the
    // middle stay.
    EXPECT_EQ(words()->toPlainText(), QString::fromUtf8("<b>Save</b> &amp; changes?\n\nDon’t Save  Cancel"));
    EXPECT_TRUE(words()->isReadOnly());
    EXPECT_TRUE(words()->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    EXPECT_EQ(words()->accessibleName(), "Text in the picture");
    ASSERT_TRUE(find<QWidget>(pane, "imagePreview"));
    // Compares the lower edge of the picture with the top of the text, which is mapped to the pane
    // because the text may sit inside another widget.
    EXPECT_LT(find<QWidget>(pane, "imagePreview")->geometry().bottom(), words()->mapTo(pane, QPoint(0, 0)).y());
    ASSERT_TRUE(copyButton());
    EXPECT_EQ(copyButton()->text(), "Copy Text");
    // Kept as a number, since this text widget is gone once the next picture is shown.
    const int shortHeight = words()->height();

    // A long text keeps to a few lines and scrolls; the picture keeps most of the pane.
    d.model().moveSelection(1);
    ASSERT_TRUE(words());
    QCoreApplication::processEvents();
    EXPECT_GT(words()->height(), shortHeight);
    EXPECT_LT(words()->height(), pane->height() / 3);
    // A scroll range above 0 means that the 60 lines do not fit and can still be reached.
    EXPECT_GT(words()->verticalScrollBar()->maximum(), 0);

    // Nothing read, or only white space: the picture alone.
    for (int row : {2, 3}) {
        d.model().moveSelection(1);
        EXPECT_TRUE(find<QWidget>(pane, "imagePreview")) << row;
        EXPECT_FALSE(words()) << row;
        EXPECT_FALSE(copyButton()) << row;
    }

    // The button copies the text exactly as read, marked as our own write, and the
    // history records it as a new text entry at the top.
    d.model().selectFirst();
    ASSERT_TRUE(copyButton());
    copyButton()->click();
    // The copy may finish after the click returns, so the test waits for it, for two seconds at
    // most.
    ASSERT_TRUE(testing::waitUntil([&] { return !d.fixture.clipboardWrites.empty(); }, 2s));
    // Unlike the preview, the copy keeps the leading spaces and the final space and line break.
    const std::string first = "  <b>Save</b> &amp; changes?\n\nDon’t Save  Cancel \n";
    const auto& written = d.fixture.clipboardWrites.back();
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.front().type, "public.utf8-plain-text");
    EXPECT_EQ(std::string(written.front().data.begin(), written.front().data.end()), first);
    // The four pictures and the new text.
    ASSERT_EQ(d.model().items().size(), 5u);
    EXPECT_EQ(d.model().items().front().kind, ClipKind::text);
    EXPECT_EQ(d.model().items().front().text, first);

    // Ctrl+Shift+C does the same from the keyboard while such a picture is shown.
    for (std::size_t row = 0; row < d.model().resultCount(); ++row)
        if (d.model().result(row).recognizedText == longText) d.model().select(d.model().result(row).id);
    ASSERT_TRUE(copyButton());
    d.view->activateWindow();
    // The key press below needs the window to be active, or it may not reach the shortcut.
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.view.get()));
    QCoreApplication::processEvents();  // the rebuilt pane shows from the event loop
    QTest::keyClick(d.view.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(testing::waitUntil([&] { return d.model().items().front().text == longText; }, 2s));
    // Copying from the second picture adds a second text entry, to make six.
    EXPECT_EQ(d.model().items().size(), 6u);
}

TEST(PanelView, ASearchShowsTheWordsItFoundInAPictureOnItsRow) {
    ViewDesk d;
    d.start([&](auto& history) {
        const Date now = d.fixture.time;
        history.picture(sample::saveDialog(260, 160), now - 1min, "Calc", sample::saveDialogText);
        // As old as the picture, so the order of the two rows is not certain; the helper below
        // sorts the lines by title for that reason.
        history.text("calculator notes", now - 1min, "Editor");
    });
    // Each row's second line by its title.
    const auto subtitles = [&] {
        std::map<QString, QString> lines;
        for (int row = 0; row < d.list().model()->rowCount(); ++row) {
            const QModelIndex index = d.list().model()->index(row, 0);
            lines[index.data().toString()] = index.data(HistoryListModel::SubtitleRole).toString();
        }
        return lines;
    };
    // The view formats ages with the current calendar, so the expected age uses it too, and not
    // UTC as in the text tests.
    const QString age = QString::fromStdString(
        RelativeTime::short_(d.fixture.time - 1min, d.fixture.time, AppLanguage::en, Calendar::current()));
    const QString picture = QString::fromUtf8("Image 260 × 160");
    d.model().setQuery("calc");
    // "calc" is found both in the picture's application name and in its words, and the words win.
    // The text entry matches by its title and keeps its usual line.
    EXPECT_EQ(subtitles(), (std::map<QString, QString>{
                               {picture, QString::fromUtf8("LibreOffice Calc Save changes to…")},
                               {"calculator notes", "Editor · " + age}}));
    d.model().setQuery("");
    EXPECT_EQ(subtitles()[picture], "Calc · " + age);
}

// A single narrow symbol still gets a cap of at least 18 by 17, while a longer text makes the cap
// grow beyond that.
TEST(Keycap, KeepsItsMinimumSize) {
    Keycap narrow(QStringLiteral("↩"));
    EXPECT_GE(narrow.sizeHint().width(), 18);
    EXPECT_GE(narrow.sizeHint().height(), 17);
    Keycap wide(QStringLiteral("⌘⌫⌥⇧"));
    EXPECT_GT(wide.sizeHint().width(), narrow.sizeHint().width());
}

}  // namespace
}  // namespace vellumor
