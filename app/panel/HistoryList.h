// The list column of the panel: the listed entries as 44-high rows drawn by a delegate
// over the model's result positions (the rows are never copied), or the empty state.
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <optional>

#include "app/panel/PanelActions.h"

class QLabel;
class QMenu;

namespace vellumor {

class AppModel;
class MiddleCutLabel;
class SymbolView;

// The model's results as rows; row n is the n-th listed entry.
class HistoryListModel final : public QAbstractListModel {
public:
    enum Role { IdRole = Qt::UserRole + 1, SubtitleRole, BadgeRole, PinnedRole };

    explicit HistoryListModel(AppModel& model, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    AppModel& model_;
};

class HistoryRowDelegate final : public QStyledItemDelegate {
public:
    static constexpr int rowHeight = 44;
    static constexpr int rowSpacing = 1;
    static constexpr int sideMargin = 8;
    static constexpr int innerMargin = 8;
    static constexpr int iconSize = 28;

    explicit HistoryRowDelegate(AppModel& model, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The rounded row inside an item's rectangle.
    static QRect rowRect(const QRect& itemRect);

private:
    AppModel& model_;
};

class HistoryListView final : public QListView {
public:
    HistoryListView(AppModel& model, PanelActions actions, QWidget* parent = nullptr);

    // The row menu for a listed entry, as it opens on a secondary click.
    QMenu* makeRowMenu(std::size_t row, QWidget* parent);
    void scrollToSelection();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::optional<std::size_t> rowAt(const QPoint& point) const;
    AppModel& model_;
    PanelActions actions_;
};

// Shown instead of the list when nothing is listed.
class EmptyState final : public QWidget {
public:
    explicit EmptyState(AppModel& model, QWidget* parent = nullptr);
    void refresh();

    struct Content {
        std::string_view symbol;
        std::string title;
        std::optional<std::string> body;
        friend bool operator==(const Content&, const Content&) = default;
    };
    // The first situation that applies: a search, an empty history, the pinned filter,
    // any other filter.
    static Content content(const AppModel& model);

    QString title() const;
    QString body() const;
    QString symbol() const;

private:
    AppModel& model_;
    SymbolView* symbol_;
    MiddleCutLabel* title_;
    QLabel* body_;
};

class HistoryList final : public QStackedWidget {
public:
    static constexpr int columnWidth = 330;

    HistoryList(AppModel& model, PanelActions actions, QWidget* parent = nullptr);
    HistoryListView* view() const { return view_; }
    EmptyState* emptyState() const { return empty_; }
    HistoryListModel* listModel() const { return listModel_; }
    bool showsEmptyState() const { return currentWidget() == empty_; }

private:
    void resultsChanged();
    AppModel& model_;
    HistoryListModel* listModel_;
    HistoryListView* view_;
    EmptyState* empty_;
};

}  // namespace vellumor
