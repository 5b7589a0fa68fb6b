// The first start's introduction: what Vellumor does, the shortcut that opens it, that the
// history stays here, and the access that pasting needs.
#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace vellumor {

class AppModel;

class WelcomeView final : public QWidget {
public:
    static constexpr int fixedWidth = 460;

    WelcomeView(AppModel& model, std::function<void()> onDone, QWidget* parent = nullptr);

    QLabel& body() { return *body_; }
    QWidget& granted() { return *granted_; }
    // Says that entries are copied and pasted by hand, where the desktop does not let us paste.
    QWidget& copyOnly() { return *copyOnly_; }
    QPushButton& start() { return *start_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();

    AppModel& model_;
    std::function<void()> onDone_;
    QLabel* body_;
    QWidget* granted_;
    QWidget* copyOnly_;
    QPushButton* start_;
};

}  // namespace vellumor
