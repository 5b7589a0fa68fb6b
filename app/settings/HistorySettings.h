// The History tab: how long entries are kept, whether pictures are read for text, how
// many entries there are, where they live, and clearing them.
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace vellumor {

class AppModel;
namespace platform {
class Applications;
}

class HistorySettings final : public QWidget {
public:
    HistorySettings(AppModel& model, platform::Applications& applications, QWidget* parent = nullptr);

    QComboBox& retention() { return *retention_; }
    QCheckBox& findsTextInPictures() { return *findsText_; }
    QLabel& itemCount() { return *itemCount_; }
    QPushButton& showFolder() { return *showFolder_; }
    QPushButton& clearHistory() { return *clear_; }

    // Makes the data folder if it is missing and shows it in the file manager.
    void revealDataFolder();

private:
    void refresh();

    AppModel& model_;
    platform::Applications& applications_;
    QComboBox* retention_;
    QCheckBox* findsText_;
    QLabel* itemCount_;
    QPushButton* showFolder_;
    QPushButton* clear_;
};

}  // namespace vellumor
