#include "app/screenshots/SettingsPicture.h"

#include "app/model/AppModel.h"
#include "app/platform/headless/HeadlessApplications.h"
#include "app/settings/SettingsView.h"

namespace vellumor::SettingsPicture {
namespace {

// The view keeps the applications it was given; the pictures need no desktop.
class PictureView final : public QWidget {
public:
    explicit PictureView(AppModel& model) : view_(model, applications_, SettingsTab::privacy, this) {}
    QSize sizeHint() const override { return view_.sizeHint(); }

protected:
    void resizeEvent(QResizeEvent*) override { view_.resize(size()); }

private:
    platform::HeadlessApplications applications_;
    SettingsView view_;
};

}  // namespace

std::unique_ptr<QWidget> privacyTab(AppModel& model) { return std::make_unique<PictureView>(model); }

}  // namespace vellumor::SettingsPicture
