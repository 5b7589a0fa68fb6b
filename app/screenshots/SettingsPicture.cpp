/*
 * Wraps the real settings view, opened on a given tab, in a plain widget that owns what the view
 * needs and passes its size hint on, so that a caller can size and capture it.
 */
#include "app/screenshots/SettingsPicture.h"

#include "app/model/AppModel.h"
#include "app/platform/headless/HeadlessApplications.h"
#include "app/settings/SettingsView.h"

namespace vellumor::SettingsPicture {
namespace {

// The view keeps the applications it was given; the pictures need no desktop.
class PictureView final : public QWidget {
public:
    PictureView(AppModel& model, SettingsTab tab) : view_(model, applications_, tab, this) {}
    QSize sizeHint() const override { return view_.sizeHint(); }

protected:
    void resizeEvent(QResizeEvent*) override { view_.resize(size()); }

private:
    // Must stay above view_, which is built with a reference to it and has to be destroyed first.
    platform::HeadlessApplications applications_;
    SettingsView view_;
};

}  // namespace

std::unique_ptr<QWidget> privacyTab(AppModel& model) { return std::make_unique<PictureView>(model, SettingsTab::privacy); }

std::unique_ptr<QWidget> generalTab(AppModel& model) { return std::make_unique<PictureView>(model, SettingsTab::general); }

}  // namespace vellumor::SettingsPicture
