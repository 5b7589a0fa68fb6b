/*
 * Shows the history column: a list of entries, or a message in its place when there is nothing to
 * list. The item model and the row delegate both read entries from AppModel by row number and hold
 * no copy, so a change of results is passed on as a model reset. The view turns clicks into
 * selection, marks, paste actions and a row menu; AppModel's signals come back as scrolling and
 * repainting. HistoryList stacks the view with the empty state and picks between them by the
 * result count and whether the history has loaded.
 */
#include "app/panel/HistoryList.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/panel/ItemIcon.h"
#include "app/panel/PanelWidgets.h"
#include "app/panel/RowText.h"
#include "app/shared/PlainText.h"
#include "app/shared/Style.h"
#include "app/shared/Symbols.h"
#include "app/shared/ThumbnailCache.h"
#include "core/Hotkey.h"

namespace vellumor {

namespace {
// The length is passed along because a string_view need not end in a null character.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

// --- Rows --------------------------------------------------------------------------

HistoryListModel::HistoryListModel(AppModel& model, QObject* parent) : QAbstractListModel(parent), model_(model) {
    // The whole list changes with a search; the view asks only for the rows it shows.
    connect(&model_, &AppModel::resultsChanged, this, [this] {
        // Nothing changes between the two calls, as the rows live in AppModel; the reset makes the
        // view drop its indexes and ask for the count again.
        beginResetModel();
        endResetModel();
    });
}

int HistoryListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invalid root index has children.
    return parent.isValid() ? 0 : static_cast<int>(model_.resultCount());
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const {
    // An index can outlast the results it was made for, so the row is checked against the present
    // count before result() is called.
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= model_.resultCount()) return {};
    const std::size_t row = static_cast<std::size_t>(index.row());
    const ClipItem& item = model_.result(row);
    const Calendar calendar = Calendar::current();
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(RowText::title(item, model_.strings()));
    case SubtitleRole:
        return QString::fromStdString(
            RowText::subtitle(item, model_.now(), model_.strings(), calendar, model_.query()));
    case Qt::AccessibleTextRole:
        return QString::fromStdString(RowText::accessibilityLabel(item, model_.now(), model_.strings(), calendar));
    case BadgeRole: {
        const auto badge = RowText::badge(row, model_.strings().platform);
        // A row without a badge gives an invalid QVariant, not an empty string.
        return badge ? QVariant(QString::fromStdString(*badge)) : QVariant();
    }
    case PinnedRole: return item.isPinned;
    case IdRole: return QString::fromStdString(item.id.string());
    default: return {};
    }
}

HistoryRowDelegate::HistoryRowDelegate(AppModel& model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

// The spacing is part of the item's height, but rowRect() leaves it out. It therefore shows as a
// gap below each box, and rowAt() does not count it as part of the row.
QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), rowHeight + rowSpacing);
}

QRect HistoryRowDelegate::rowRect(const QRect& itemRect) {
    return QRect(itemRect.left() + sideMargin, itemRect.top(), itemRect.width() - 2 * sideMargin, rowHeight);
}

// Lays the row out from both ends: x moves right past the icon, right moves left past the badge,
// check mark and pin that are present, and the texts get what remains between them. State comes
// from AppModel and not from the option, since Qt's own selection is switched off in the view.
void HistoryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const std::size_t row = static_cast<std::size_t>(index.row());
    if (row >= model_.resultCount()) return;
    const ClipItem& item = model_.result(row);
    const bool selected = model_.selectedIndex() == row;
    const bool marked = model_.marks().isMarked(item.id);
    const QPalette& palette = option.palette;
    const QColor accent = Style::accent(palette);
    const QRect box = rowRect(option.rect);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (selected || marked) {
        painter->setPen(Qt::NoPen);
        // Selection wins over a mark: a row that is both gets the full accent, and its mark shows
        // only as the check sign further on.
        painter->setBrush(selected ? accent : Style::withAlpha(accent, 0.16));
        painter->drawRoundedRect(QRectF(box), 8, 8);
    }

    // The icon, then the texts, then at the right end the pin and the badge.
    double x = box.left() + innerMargin;
    const QRectF icon(x, box.top() + (rowHeight - iconSize) / 2.0, iconSize, iconSize);
    ItemIcon::paint(*painter, icon, item, model_, selected, palette);
    x += iconSize + 10;

    // QRect::right() is left + width - 1, so the 1 brings back the true edge. A box at left 8 and
    // 100 wide has right() 107 and its edge at 108.
    double right = box.right() + 1 - innerMargin;
    if (const auto badge = RowText::badge(row, model_.strings().platform)) {
        const QFont font = Style::roundedFont(11, QFont::Medium);
        const QString text = QString::fromStdString(*badge);
        const double width = QFontMetricsF(font).horizontalAdvance(text);
        painter->setFont(font);
        painter->setPen(selected ? QColor(255, 255, 255, 217) : Style::withAlpha(Style::secondary(palette), 0.8));
        // The rectangle is one unit wider than the measured text, which leaves room for rounding.
        painter->drawText(QRectF(right - width, box.top(), width + 1, rowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                          text);
        right -= width + 10;
    }
    if (marked) {
        const double side = 14;
        const QRectF check(right - side, box.top() + (rowHeight - side) / 2.0, side, side);
        Symbols::paint(*painter, "checkmark.circle.fill", check, selected ? QColor(255, 255, 255, 230) : accent);
        right -= side + 10;
    }
    if (item.isPinned) {
        const double side = 10;
        const QRectF pin(right - side, box.top() + (rowHeight - side) / 2.0, side, side);
        painter->save();
        // QPainter rotates about its origin, so the origin is moved to the pin's centre, turned
        // and moved back. The inner save and restore keep the rotation from the texts drawn next.
        painter->translate(pin.center());
        painter->rotate(40);
        painter->translate(-pin.center());
        Symbols::paint(*painter, "pin.fill", pin, selected ? QColor(255, 255, 255, 230) : accent);
        painter->restore();
        right -= side + 10;
    }
    // Between the texts and the right end: the spacing and a flexible space of at least 4.
    const double textWidth = std::max(0.0, right - 4 - 10 - x);

    const QFont titleFont = Style::font(13);
    const QFont subtitleFont = Style::font(11);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    // Both lines and the gap of 2 between them are centred as one block. With line heights of 16
    // and 14 the block is 32 high, and in a row of 44 it would start 6 below the top.
    const double textHeight = titleMetrics.height() + 2 + subtitleMetrics.height();
    const double top = box.top() + (rowHeight - textHeight) / 2.0;

    const Strings& strings = model_.strings();
    // Cut to the width left over, so a row with a badge, mark and pin shows less of its title than
    // a bare one.
    const QString title = titleMetrics.elidedText(QString::fromStdString(RowText::title(item, strings)),
                                                  Qt::ElideRight, textWidth);
    const QString subtitle = subtitleMetrics.elidedText(
        QString::fromStdString(RowText::subtitle(item, model_.now(), strings, Calendar::current(), model_.query())),
        Qt::ElideRight, textWidth);
    painter->setFont(titleFont);
    painter->setPen(selected ? QColor(Qt::white) : Style::primary(palette));
    painter->drawText(QRectF(x, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    painter->setFont(subtitleFont);
    painter->setPen(selected ? QColor(255, 255, 255, 199) : Style::secondary(palette));
    painter->drawText(QRectF(x, top + titleMetrics.height() + 2, textWidth, subtitleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, subtitle);
    painter->restore();
}

// --- The list ----------------------------------------------------------------------

HistoryListView::HistoryListView(AppModel& model, PanelActions actions, QWidget* parent)
    : QListView(parent), model_(model), actions_(std::move(actions)) {
    setFrameShape(QFrame::NoFrame);
    // A click in the list leaves the keyboard focus where it is.
    setFocusPolicy(Qt::NoFocus);
    // The selected row is kept in AppModel and painted by the delegate; a selection of Qt's own
    // would be a second one to keep in step.
    setSelectionMode(QAbstractItemView::NoSelection);
    // Lets the view measure one row for all of them, which holds because sizeHint() gives the same
    // height for each index. Rows of differing height would need this turned off.
    setUniformItemSizes(true);
    setLayoutMode(QListView::SinglePass);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Counted in pixels because of ScrollPerPixel above: one step moves the list by half a row.
    verticalScrollBar()->setSingleStep(HistoryRowDelegate::rowHeight / 2);
    setMouseTracking(false);
    setViewportMargins(0, 6, 0, 6);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }") +
                  Style::thinScrollBarStyleSheet());

    connect(&model_, &AppModel::selectionChanged, this, [this] {
        // The whole viewport is repainted, as the row that lost the selection changes along with
        // the one that gained it.
        scrollToSelection();
        viewport()->update();
    });
    // Subtitles are worked out from now(), so they have to be drawn again when it moves on.
    connect(&model_, &AppModel::nowChanged, viewport(), qOverload<>(&QWidget::update));
    // Only the rows in view are drawn again, however many are marked.
    connect(&model_.marks(), &EntryMarks::changed, viewport(), qOverload<>(&QWidget::update));
    // A thumbnail can finish loading after its row was painted; the repaint gives the row a chance
    // to show it.
    connect(&ThumbnailCache::shared(), &ThumbnailCache::imageLoaded, viewport(), qOverload<>(&QWidget::update));
}

// indexAt() also answers for the side margins and the gap below a row, so the point is tested
// against the painted box too. A click beside the box hits no row.
std::optional<std::size_t> HistoryListView::rowAt(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) return std::nullopt;
    if (!HistoryRowDelegate::rowRect(visualRect(index)).contains(point)) return std::nullopt;
    return static_cast<std::size_t>(index.row());
}

void HistoryListView::scrollToSelection() {
    const auto row = model_.selectedIndex();
    // model() is the item model Qt holds, not the AppModel in model_; it is null until setModel()
    // has been called.
    if (!row || !model()) return;
    const QModelIndex index = model()->index(static_cast<int>(*row), 0);
    if (index.isValid()) scrollTo(index, QAbstractItemView::EnsureVisible);
}

void HistoryListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        if (const auto row = rowAt(event->position().toPoint())) {
            const ClipItem& item = model_.result(*row);
            // Ctrl+click toggles the mark and still selects the row, so the selection follows the
            // last row clicked either way.
            if (event->modifiers() & Qt::ControlModifier) model_.marks().toggle(item);
            model_.select(item.id);
        }
    // QListView's own handler is not called here or in the handlers below, so its built-in
    // selecting and dragging do not start.
    event->accept();
}

void HistoryListView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void HistoryListView::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void HistoryListView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const auto row = rowAt(event->position().toPoint());
    if (!row) return;
    // A copy, so that paste gets the entry that was clicked even if select() leads to a change of
    // the results.
    const ClipItem item = model_.result(*row);
    model_.select(item.id);  // the first click highlighted it already, unless it was synthesised
    if (actions_.paste) actions_.paste(item, false);
}

// The actions hold copies of the entry and the callbacks, not the row number. If a new copy shifts
// the rows while the menu is open, its choices still apply to the entry it was opened on. The pin
// label is fixed when the menu is built.
QMenu* HistoryListView::makeRowMenu(std::size_t row, QWidget* parent) {
    auto* menu = new QMenu(parent);
    const ClipItem item = model_.result(row);
    const Strings& strings = model_.strings();
    PanelActions actions = actions_;
    menu->addAction(q(strings[S::hintPaste]), menu, [actions, item] {
        if (actions.paste) actions.paste(item, false);
    });
    // Offered only for entries that have a plain text form; the true passed on asks for that form.
    if (item.plainText())
        menu->addAction(q(strings[S::hintPlainText]), menu, [actions, item] {
            if (actions.paste) actions.paste(item, true);
        });
    menu->addSeparator();
    AppModel* model = &model_;
    // Pinning and deleting go by id, so they need no row that is still current.
    const UUID id = item.id;
    menu->addAction(q(strings[item.isPinned ? S::hintUnpin : S::hintPin]), menu, [model, id] { model->togglePin(id); });
    menu->addAction(q(strings[S::hintDelete]), menu, [model, id] { model->deleteItem(id); });
    return menu;
}

void HistoryListView::contextMenuEvent(QContextMenuEvent* event) {
    const auto row = rowAt(event->pos());
    if (!row) return;
    QMenu* menu = makeRowMenu(*row, this);
    // popup() returns at once, so the menu has to delete itself when it closes; otherwise each
    // right click would leave one behind as a child of the list.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// --- Empty state -------------------------------------------------------------------

EmptyState::Content EmptyState::content(const AppModel& model) {
    const Strings& strings = model.strings();
    // The symbol follows the query and the filter alone; the texts the first situation that applies.
    const std::string_view symbol = !model.query().empty()              ? "magnifyingglass"
                                    : model.filter() == ClipFilter::pinned ? "pin"
                                                                           : "doc.on.clipboard";
    // Tested first, so a search in an empty history reports no results instead of explaining how
    // to start.
    if (!model.query().empty())
        return {symbol, strings.format(S::noResults, {PlainText::isolated(model.query())}), std::nullopt};
    // Looks at all entries, not the filtered ones. With nothing recorded and the pinned filter on,
    // the symbol is the pin while the texts are those of an empty history.
    if (model.items().empty())
        return {symbol, std::string(strings[S::emptyTitle]),
                strings.format(S::emptyBody, {displayString(model.settings().hotkey, strings.platform)})};
    if (model.filter() == ClipFilter::pinned)
        return {symbol, std::string(strings[S::filterPinned]), std::string(strings[S::emptyPinned])};
    // Left for a filter other than pinned that matches nothing although entries exist.
    return {symbol, std::string(strings[S::emptyFilter]), std::nullopt};
}

EmptyState::EmptyState(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    layout->addStretch(1);
    symbol_ = new SymbolView("doc.on.clipboard", 28, Style::tertiary(palette()), this);
    layout->addWidget(symbol_, 0, Qt::AlignHCenter);
    // The title can hold a pasted search of any length: at most three lines of it.
    title_ = new MiddleCutLabel(3, this);
    title_->setFont(Style::font(Style::headlineSize, QFont::DemiBold));
    title_->setTextAlignment(Qt::AlignHCenter);
    title_->setTextInteractionFlags(Qt::NoTextInteraction);
    title_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(title_);
    body_ = PlainText::label(this);
    body_->setFont(Style::font(Style::calloutSize));
    body_->setAlignment(Qt::AlignCenter);
    body_->setWordWrap(true);
    setTextColor(body_, Style::secondary(palette()));
    layout->addWidget(body_);
    layout->addStretch(1);
    // Replaces the symbol set above and fills both labels, so the widget is complete before a
    // signal arrives.
    refresh();
}

void EmptyState::refresh() {
    const Content now = content(model_);
    symbol_->setSymbol(now.symbol);
    title_->setFullText(QString::fromStdString(now.title));
    body_->setText(now.body ? QString::fromStdString(*now.body) : QString());
    // Hidden rather than just blank, so that the layout keeps no room or spacing for it.
    body_->setVisible(now.body.has_value());
    // Built from the full title, not the cut one on screen: "Title. Body", or the title alone when
    // there is no body.
    setAccessibleName(title_->fullText() + (now.body ? QStringLiteral(". ") + body_->text() : QString()));
}

QString EmptyState::title() const { return title_->fullText(); }
// isVisibleTo() tells whether the label would show if this widget did, so the answer holds while
// the panel is hidden or the list is in front.
QString EmptyState::body() const { return body_->isVisibleTo(this) ? body_->text() : QString(); }
QString EmptyState::symbol() const { return symbol_->symbol(); }

// --- The column --------------------------------------------------------------------

HistoryList::HistoryList(AppModel& model, PanelActions actions, QWidget* parent)
    : QStackedWidget(parent), model_(model) {
    setFixedWidth(columnWidth);
    listModel_ = new HistoryListModel(model_, this);
    view_ = new HistoryListView(model_, std::move(actions), this);
    view_->setModel(listModel_);
    view_->setItemDelegate(new HistoryRowDelegate(model_, view_));
    empty_ = new EmptyState(model_, this);
    addWidget(view_);
    addWidget(empty_);
    // Connected after the item model was created, which matters because Qt calls slots in the
    // order of connection: the model has reset itself by the time resultsChanged() scrolls to a
    // row in it.
    connect(&model_, &AppModel::resultsChanged, this, [this] { resultsChanged(); });
    // The text for an empty history names the hotkey, which is a setting.
    connect(&model_, &AppModel::settingsChanged, this, [this] { empty_->refresh(); });
    // Chooses the first page, since results may already be there before a signal comes.
    resultsChanged();
}

void HistoryList::resultsChanged() {
    // A history still loading is not an empty one: the list stays, blank, until it arrives.
    if (model_.resultCount() == 0 && model_.isHistoryLoaded()) {
        // Refreshed on each switch and on each empty result, as the title quotes the query and
        // changes while the page stays the same.
        empty_->refresh();
        setCurrentWidget(empty_);
    } else {
        setCurrentWidget(view_);
        // The selected row may sit elsewhere after the results changed, without a selectionChanged
        // having to follow.
        view_->scrollToSelection();
    }
}

}  // namespace vellumor
