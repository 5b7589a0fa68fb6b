/*
 * Builds the card's widgets once and afterwards updates their text, visibility and chosen state as
 * the model reports changes. Control runs in a loop: a click or an edit calls AppModel, its
 * signals run the refresh methods, and these read the current state back from the model. The bar
 * builders fill member pointers that the refresh methods use unchecked, so they have to run before
 * the first refresh at the end of the constructor. View and footer hold the model by reference, so
 * it must outlive both.
 */
#include "app/panel/PanelView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/panel/HistoryList.h"
#include "app/panel/PanelWidgets.h"
#include "app/shared/Keycap.h"
#include "app/shared/PlainText.h"
#include "app/shared/Style.h"
#include "app/shared/Symbols.h"
#include "app/shared/VisualEffectBackground.h"
#include "core/Hotkey.h"
#include "core/SeveralEntries.h"

namespace vellumor {

namespace {

// The size is passed because a string_view need not end in a null byte; the result holds its own
// decoded copy.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The card's outline, drawn over everything else.
class CardBorder final : public QWidget {
public:
    explicit CardBorder(QWidget* parent) : QWidget(parent) {
        // The outline covers the whole card, so without this attribute it would take every click
        // meant for the widgets beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Style::withAlpha(Style::primary(palette()), 0.12), 0.5));
        painter.setBrush(Qt::NoBrush);
        // Half of the 0.5 wide pen falls on each side of the path, so moving the path in by 0.25
        // keeps the full stroke inside the widget.
        const double inset = 0.25;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), PanelView::cornerRadius,
                                PanelView::cornerRadius);
    }
};

}  // namespace

// --- Filter chips ------------------------------------------------------------------

FilterChip::FilterChip(ClipFilter filter, const QString& text, QWidget* parent)
    : QAbstractButton(parent), filter_(filter) {
    setText(text);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(Style::font(11.5));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void FilterChip::setChosen(bool chosen) {
    if (chosen == chosen_) return;
    chosen_ = chosen;
    setFont(Style::font(11.5, chosen ? QFont::DemiBold : QFont::Normal));
    setCheckable(true);
    setChecked(chosen);  // the selected trait for accessibility
    updateGeometry();
    update();
}

QSize FilterChip::sizeHint() const {
    // Measured in the heavier font of the chosen state, whatever the current one, so a chip keeps
    // its width when chosen and its neighbours do not shift. A text 40.3 wide gives 54.3, rounded
    // up to 55 so that nothing is cut.
    const QFontMetricsF metrics(Style::font(11.5, QFont::DemiBold));
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 14)),
                 static_cast<int>(std::ceil(metrics.height() + 7)));
}

void FilterChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = Style::accent(palette());
    if (chosen_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Style::withAlpha(accent, 0.18));
        // Half the height as radius turns both ends into semicircles.
        const double radius = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    painter.setFont(font());
    painter.setPen(chosen_ ? accent : Style::secondary(palette()));
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

// --- Footer ------------------------------------------------------------------------

FooterBar::FooterBar(AppModel& model, PanelActions actions, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions)) {
    setFixedHeight(PanelView::footerHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 0, 14, 0);
    layout->setSpacing(14);
    // Return pastes, Option-Return pastes plain text, Command-P pins, Command-Delete deletes.
    const Hotkey keys[] = {{KeyCode::return_, {}},
                           {KeyCode::return_, {Hotkey::Modifiers::option}},
                           {KeyCode::p, {Hotkey::Modifiers::command}},
                           {KeyCode::delete_, {Hotkey::Modifiers::command}},
                           {KeyCode::space, {Hotkey::Modifiers::command}},
                           {46, {Hotkey::Modifiers::command}},  // M
                           {KeyCode::functionKeys[1], {}}};
    // The order of the keys fixes the indices that refresh uses: 0 paste, 1 plain text, 2 pin, 3
    // delete, 4 mark, 5 merge, 6 edit. A key inserted in the middle would shift the labels and
    // conditions of those after it. The keycaps are set once here; refresh touches only labels and
    // visibility.
    for (const Hotkey& key : keys) {
        HintView hint = addHint(q(displayString(key, model_.strings().platform, CommandKey::control)));
        layout->addWidget(hint.widget);
        hints_.push_back(hint);
    }
    layout->addStretch(1);

    settings_ = new QToolButton(this);
    settings_->setAutoRaise(true);
    settings_->setFocusPolicy(Qt::NoFocus);
    settings_->setCursor(Qt::PointingHandCursor);
    settings_->setIcon(Symbols::icon("gearshape", Style::secondary(palette()), 12));
    settings_->setIconSize(QSize(12, 12));
    settings_->setToolTip(q(model_.strings()[S::menuSettings]));
    settings_->setAccessibleName(settings_->toolTip());
    settings_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 2px; }"));
    connect(settings_, &QToolButton::clicked, this, [this] {
        if (actions_.openGearMenu) actions_.openGearMenu();
    });
    layout->addWidget(settings_);

    // The braced list works only while these signals share one signature, since its elements must
    // have a single type; a signal with other parameters needs its own connect, as the marks below
    // have.
    for (auto signal : {&AppModel::selectionChanged, &AppModel::itemsChanged, &AppModel::accessibilityTrustedChanged})
        connect(&model_, signal, this, [this] { refresh(); });
    connect(&model_.marks(), &EntryMarks::changed, this, [this] { refresh(); });
    refresh();
}

FooterBar::HintView FooterBar::addHint(const QString& key) {
    // Keycap and label sit in one widget of their own, so hiding that widget removes the pair and
    // closes its gap in the footer. The caller still has to put it into the layout.
    auto* widget = new QWidget(this);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto* cap = new Keycap(key, widget);
    auto* label = PlainText::label(widget);
    label->setFont(Style::font(11));
    setTextColor(label, Style::secondary(palette()));
    layout->addWidget(cap);
    layout->addWidget(label);
    return {widget, cap, label};
}

// Works in two passes: the first sets the hints for the highlighted row, the second overrides them
// when rows are marked, so the order must stay. The selected item may be null; then the plain text
// and edit hints are hidden and the pin hint shows its unpinned wording.
void FooterBar::refresh() {
    const Strings& strings = model_.strings();
    const ClipItem* selected = model_.selectedItem();
    const bool trusted = model_.accessibilityTrusted();
    hints_[0].label->setText(q(strings[trusted ? S::hintPaste : S::hintCopy]));
    hints_[1].label->setText(q(strings[S::hintPlainText]));
    hints_[1].widget->setVisible(selected && selected->plainText());
    hints_[2].label->setText(q(strings[selected && selected->isPinned ? S::hintUnpin : S::hintPin]));
    hints_[3].label->setText(q(strings[S::hintDelete]));

    // With rows marked, Return pastes them in order, and texts can be merged; pin, delete
    // and plain text are about the highlighted row alone and make room.
    const EntryMarks& marks = model_.marks();
    const bool marking = !marks.isEmpty();
    if (marking) hints_[0].label->setText(q(strings[S::hintPasteInOrder]));
    if (marking) hints_[1].widget->setVisible(false);
    hints_[2].widget->setVisible(!marking);
    hints_[3].widget->setVisible(!marking);
    hints_[4].label->setText(q(strings[S::hintMark]));
    hints_[4].widget->setVisible(marking);
    hints_[5].label->setText(q(strings[S::hintMerge]));
    hints_[5].widget->setVisible(marking && marks.allMergeable());
    hints_[6].label->setText(q(strings[S::hintEdit]));
    // Editing needs all four: no marks, an owner that called setEditable(true), a highlighted row,
    // and an entry that passes the same test as merging.
    hints_[6].widget->setVisible(!marking && editable_ && selected && SeveralEntries::canMerge(*selected));
}

// isVisibleTo asks whether a hint would show if the footer did, so the result is also right while
// the panel is off screen, where isVisible would be false for each hint.
std::vector<FooterBar::Hint> FooterBar::hints() const {
    std::vector<Hint> shown;
    for (const HintView& hint : hints_)
        if (hint.widget->isVisibleTo(this)) shown.push_back({hint.key->text(), hint.label->text()});
    return shown;
}

QAbstractButton* FooterBar::settingsButton() const { return settings_->isVisibleTo(this) ? settings_ : nullptr; }

// --- The card ----------------------------------------------------------------------

PanelView::PanelView(AppModel& model, PanelActions actions, PreviewPane::OpenURL openURL, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions)) {
    setFixedSize(width, height);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(q(model_.strings()[S::appName]));
    // Created before the other children, so it lies at the bottom of the stack and they are drawn
    // over it.
    background_ = new VisualEffectBackground(VisualEffectBackground::Material::popover, cornerRadius, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeSearchBar());
    layout->addWidget(new Divider(Qt::Horizontal, this));
    layout->addWidget(makeBannerBar());
    // This divider and the paused one are kept as members so that they hide together with their
    // bars; left visible, they would stack up as extra lines under the search bar.
    bannerDivider_ = new Divider(Qt::Horizontal, this);
    layout->addWidget(bannerDivider_);
    layout->addWidget(makePausedBar());
    pausedDivider_ = new Divider(Qt::Horizontal, this);
    layout->addWidget(pausedDivider_);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    list_ = new HistoryList(model_, actions_, this);
    body->addWidget(list_);
    body->addWidget(new Divider(Qt::Vertical, this));
    preview_ = new PreviewPane(model_, std::move(openURL), this);
    body->addWidget(preview_, 1);
    // The body has the only stretch, so it absorbs the height of the bars above. With both hidden
    // it gets 460 - 54 - 34 = 372, less the dividers; a banner that wraps onto more lines makes it
    // shorter.
    layout->addLayout(body, 1);

    layout->addWidget(new Divider(Qt::Horizontal, this));
    footer_ = new FooterBar(model_, actions_, this);
    layout->addWidget(footer_);

    border_ = new CardBorder(this);
    // Set once and not followed on resize, which is enough because the card's size is fixed above.
    border_->setGeometry(rect());
    border_->raise();

    connect(&model_, &AppModel::bannerChanged, this, [this] { refreshBars(); });
    connect(&model_, &AppModel::settingsChanged, this, [this] { refreshBars(); });
    connect(&model_, &AppModel::filterChanged, this, [this] { refreshChips(); });
    connect(&model_, &AppModel::queryChanged, this, [this] { refreshQuery(); });
    // The signals report only later changes, so the state the model already has must be read once
    // here.
    refreshBars();
    refreshChips();
    refreshQuery();
}

QWidget* PanelView::makeSearchBar() {
    auto* bar = new QWidget(this);
    bar->setFixedHeight(searchBarHeight);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(10);
    layout->addWidget(new SymbolView("magnifyingglass", 16, Style::secondary(palette()), bar));

    search_ = new PanelSearchField(bar);
    const QString placeholder = q(model_.strings()[S::searchPlaceholder]);
    search_->setPlaceholderText(placeholder);
    search_->setAccessibleName(placeholder);
    search_->setFrame(false);
    search_->setFont(Style::font(19));
    search_->setMinimumWidth(220);
    search_->setFixedHeight(26);
    search_->setAttribute(Qt::WA_MacShowFocusRect, false);
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    // textEdited fires for the user's edits but not for setText, so the write in refreshQuery does
    // not come back here as a new query.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { model_.setQuery(text.toStdString()); });
    layout->addWidget(search_, 1);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(2);
    const Strings& strings = model_.strings();
    for (ClipFilter filter : allClipFilters) {
        auto* chip = new FilterChip(filter, q(strings[titleKey(filter)]), bar);
        // The filter is captured by value because the loop variable is gone by the time of a
        // click. The click only tells the model; the chips change their look when filterChanged
        // arrives.
        connect(chip, &QAbstractButton::clicked, this, [this, filter] { model_.setFilter(filter); });
        chips->addWidget(chip);
        chips_.push_back(chip);
    }
    layout->addLayout(chips);
    return bar;
}

QWidget* PanelView::makeBannerBar() {
    banner_ = new TintedBar(Style::withAlpha(Style::orange(), 0.08), this);
    auto* layout = new QHBoxLayout(banner_);
    layout->setContentsMargins(16, 6, 16, 6);
    layout->setSpacing(8);
    auto* icon = new SymbolView("exclamationmark.triangle", 14, Style::orange(), banner_);
    // Top alignment keeps the icon and the close button beside the first line when the text wraps.
    layout->addWidget(icon, 0, Qt::AlignTop);
    bannerText_ = PlainText::label(banner_);  // it can name files and folders
    bannerText_->setFont(Style::font(Style::calloutSize));
    bannerText_->setWordWrap(true);
    layout->addWidget(bannerText_, 1, Qt::AlignTop);
    auto* close = new QToolButton(banner_);
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
    close->setIcon(Symbols::icon("xmark", Style::secondary(palette()), 10));
    close->setIconSize(QSize(10, 10));
    close->setAccessibleName(q(model_.strings()[S::done]));
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 2px; }"));
    connect(close, &QToolButton::clicked, this, [this] { model_.dismissBanner(); });
    layout->addWidget(close, 0, Qt::AlignTop);
    bannerClose_ = close;
    return banner_;
}

QWidget* PanelView::makePausedBar() {
    paused_ = new TintedBar(Style::withAlpha(Style::orange(), 0.08), this);
    auto* layout = new QHBoxLayout(paused_);
    layout->setContentsMargins(16, 6, 16, 6);
    layout->setSpacing(8);
    layout->addWidget(new SymbolView("pause.circle", 14, Style::secondary(palette()), paused_));
    auto* text = new QLabel(q(model_.strings()[S::pausedBanner]), paused_);
    text->setFont(Style::font(Style::calloutSize));
    layout->addWidget(text);
    layout->addStretch(1);
    auto* resume = new QPushButton(q(model_.strings()[S::resume]), paused_);
    resume->setFocusPolicy(Qt::NoFocus);
    resume->setFont(Style::font(11));
    resume->setStyleSheet(QStringLiteral("QPushButton { padding: 2px 10px; }"));
    // The bar is not hidden here; that happens in refreshBars, once the model signals the changed
    // settings.
    connect(resume, &QPushButton::clicked, this, [this] { model_.setPaused(false); });
    layout->addWidget(resume);
    resume_ = resume;
    return paused_;
}

void PanelView::refreshBars() {
    const auto& banner = model_.banner();
    // The text is emptied when there is no banner, so no old message stays in the hidden label.
    // Visibility follows the optional and not the text: a banner holding an empty string would
    // still show its bar.
    bannerText_->setText(banner ? QString::fromStdString(*banner) : QString());
    banner_->setVisible(banner.has_value());
    bannerDivider_->setVisible(banner.has_value());
    const bool paused = model_.settings().isPaused;
    paused_->setVisible(paused);
    pausedDivider_->setVisible(paused);
}

void PanelView::refreshChips() {
    // Every chip is visited, so the old choice is cleared in the same pass as the new one is set;
    // chips whose state stays the same return early from setChosen.
    for (FilterChip* chip : chips_) chip->setChosen(chip->filter() == model_.filter());
}

void PanelView::refreshQuery() {
    // Only a change from elsewhere (Escape) is written back, so typing keeps its cursor.
    const QString query = QString::fromStdString(model_.query());
    // setText would move the cursor to the end. Typing in the middle of a word changes the query
    // to the text already in the field, so the two are equal and nothing is written.
    if (search_->text() != query) search_->setText(query);
}

void PanelView::setScreenshotLook(bool screenshot) { background_->setVisible(!screenshot); update(); }

void PanelView::paintEvent(QPaintEvent*) {
    // The background widget already fills the card when visible. Without it the translucent window
    // would have no fill, so the palette's window colour is painted with the same corner radius,
    // and the border still draws on top.
    if (background_->isVisible()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
}

}  // namespace vellumor
