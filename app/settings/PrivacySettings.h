// The Privacy tab: what Vellumor never records, and the applications whose copies it
// ignores, which the user adds from their desktop entries, removes, or restores.
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "core/Models.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace vellumor {

class AppModel;

class PrivacySettings final : public QWidget {
public:
    static constexpr int listHeight = 176;
    static constexpr double iconSize = 18;

    explicit PrivacySettings(AppModel& model, QWidget* parent = nullptr);

    // Asks for desktop entries and adds each as an ignored application.
    void addApp();
    // Adds the chosen desktop-entry files in order; `message` tells the last problem.
    void addFiles(const QStringList& files);
    void removeSelected();

    // The file dialog; tests put their choice in its place. An empty list is a cancel.
    std::function<QStringList()> chooseFiles;

    const std::optional<std::string>& selection() const { return selection_; }
    const std::optional<std::string>& message() const { return message_; }
    QListWidget& list() { return *list_; }
    QLabel& emptyLabel() { return *empty_; }
    QLabel& messageLabel() { return *messageLabel_; }
    QPushButton& addButton() { return *add_; }
    QPushButton& removeButton() { return *remove_; }
    QPushButton& restoreButton() { return *restore_; }

    // Whether restoring the defaults would add anything.
    static bool defaultsMissing(const std::vector<ExcludedApp>& apps, Platform platform);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList runDialog();
    void setMessage(std::optional<std::string> message);
    void refresh();

    AppModel& model_;
    std::optional<std::string> selection_;
    std::optional<std::string> message_;
    QListWidget* list_;
    QLabel* empty_;
    QPushButton* add_;
    QPushButton* remove_;
    QPushButton* restore_;
    QLabel* messageLabel_;
};

}  // namespace vellumor
