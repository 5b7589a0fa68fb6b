// The content of the panel: a 720 × 460 card with the search bar and filter chips on top,
// the list on the left, the preview on the right and keyboard hints at the bottom. Drawn
// from the model; the mouse acts through the model and the owner's actions.
#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>
#include <vector>

#include "app/panel/PanelActions.h"
#include "app/panel/PreviewPane.h"
#include "core/Search.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace vellumor {

class AppModel;
class HistoryList;
class Keycap;
class VisualEffectBackground;

// The search field; its class tells it apart from every other field in the window.
class PanelSearchField final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
};

// One filter chip: a capsule that is tinted when chosen.
class FilterChip final : public QAbstractButton {
public:
    FilterChip(ClipFilter filter, const QString& text, QWidget* parent = nullptr);
    ClipFilter filter() const { return filter_; }
    void setChosen(bool chosen);
    bool isChosen() const { return chosen_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ClipFilter filter_;
    bool chosen_ = false;
};

class FooterBar final : public QWidget {
public:
    FooterBar(AppModel& model, PanelActions actions, QWidget* parent = nullptr);
    void refresh();

    struct Hint {
        QString key;
        QString label;
        friend bool operator==(const Hint&, const Hint&) = default;
    };
    // The hints shown now, in order.
    std::vector<Hint> hints() const;
    // The gear at the right end.
    QAbstractButton* settingsButton() const;
    // Whether F2 edits the highlighted text here.
    void setEditable(bool editable) {
        editable_ = editable;
        refresh();
    }

private:
    struct HintView {
        QWidget* widget;
        Keycap* key;
        QLabel* label;
    };
    HintView addHint(const QString& key);

    AppModel& model_;
    PanelActions actions_;
    std::vector<HintView> hints_;
    QToolButton* settings_;
    bool editable_ = false;
};

class PanelView final : public QWidget {
public:
    static constexpr int width = 720;
    static constexpr int height = 460;
    static constexpr double cornerRadius = 14;
    static constexpr int searchBarHeight = 54;
    static constexpr int footerHeight = 34;

    PanelView(AppModel& model, PanelActions actions, PreviewPane::OpenURL openURL, QWidget* parent = nullptr);

    PanelSearchField* searchField() const { return search_; }
    const std::vector<FilterChip*>& chips() const { return chips_; }
    HistoryList* list() const { return list_; }
    PreviewPane* preview() const { return preview_; }
    FooterBar* footer() const { return footer_; }
    QWidget* bannerBar() const { return banner_; }
    QLabel* bannerText() const { return bannerText_; }
    QAbstractButton* bannerClose() const { return bannerClose_; }
    QWidget* pausedBar() const { return paused_; }
    QAbstractButton* resumeButton() const { return resume_; }
    // Screenshots draw a plain card instead of the translucent one.
    void setScreenshotLook(bool screenshot);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeSearchBar();
    QWidget* makeBannerBar();
    QWidget* makePausedBar();
    void refreshBars();
    void refreshChips();
    void refreshQuery();

    AppModel& model_;
    PanelActions actions_;
    VisualEffectBackground* background_;
    PanelSearchField* search_ = nullptr;
    std::vector<FilterChip*> chips_;
    QWidget* banner_ = nullptr;
    QWidget* bannerDivider_ = nullptr;
    QLabel* bannerText_ = nullptr;
    QAbstractButton* bannerClose_ = nullptr;
    QWidget* paused_ = nullptr;
    QWidget* pausedDivider_ = nullptr;
    QAbstractButton* resume_ = nullptr;
    HistoryList* list_ = nullptr;
    PreviewPane* preview_ = nullptr;
    FooterBar* footer_ = nullptr;
    QWidget* border_ = nullptr;
};

}  // namespace vellumor
