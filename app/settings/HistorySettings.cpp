/*
 * Shows how the history is kept and how much there is, and passes each choice to the model at
 * once. The model's itemsChanged and settingsChanged signals lead back to refresh(), which sets
 * the controls from the model's current state. Clearing is left to ClearHistory::confirm(), which
 * does its own asking, and showing the folder goes through the Applications reference. Both
 * references are kept, so the model and the applications must outlive the tab.
 */
#include "app/settings/HistorySettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <filesystem>

#include "app/model/AppModel.h"
#include "app/platform/Applications.h"
#include "app/settings/ClearHistory.h"
#include "app/settings/SettingsLook.h"
#include "app/shared/Style.h"

namespace vellumor {

using SettingsLook::Tone;
using SettingsLook::text;

HistorySettings::HistorySettings(AppModel& model, platform::Applications& applications, QWidget* parent)
    : QWidget(parent), model_(model), applications_(applications) {
    const Strings& strings = model.strings();
    SettingsLook::Form form(this);

    auto* keep = new QWidget(this);
    auto* keepLayout = new QVBoxLayout(keep);
    keepLayout->setContentsMargins(0, 0, 0, 0);
    keepLayout->setSpacing(6);
    retention_ = new QComboBox(keep);
    retention_->setFont(Style::font(SettingsLook::bodySize));
    retention_->setAccessibleName(text(strings[S::keepHistory]));
    // The enum's value travels as item data, so the order of the list can change without changing
    // what a choice means.
    for (Retention each : {Retention::day, Retention::week, Retention::month, Retention::forever})
        retention_->addItem(text(strings[titleKey(each)]), static_cast<int>(each));
    keepLayout->addWidget(retention_, 0, Qt::AlignLeft);
    keepLayout->addWidget(SettingsLook::label(text(strings[S::retentionNote]), Style::calloutSize, Tone::secondary, true));
    form.addRow(SettingsLook::label(text(strings[S::keepHistory]), SettingsLook::bodySize), keep, retention_);
    // activated comes only from the user's choice, not from setCurrentIndex(), so refresh()
    // doesn't write the setting back. The setting is read from the item's data and not from its
    // index.
    connect(retention_, &QComboBox::activated, this, [this](int index) {
        model_.setRetention(static_cast<Retention>(retention_->itemData(index).toInt()));
    });

    auto* pictures = new QWidget(this);
    auto* picturesLayout = new QVBoxLayout(pictures);
    picturesLayout->setContentsMargins(0, 0, 0, 0);
    picturesLayout->setSpacing(4);
    findsText_ = new QCheckBox(text(strings[S::findTextInPictures]), pictures);
    findsText_->setFont(Style::font(SettingsLook::bodySize));
    picturesLayout->addWidget(findsText_);
    picturesLayout->addWidget(
        SettingsLook::label(text(strings[S::findTextInPicturesNote]), Style::calloutSize, Tone::secondary, true));
    form.addRow(new QLabel(this), pictures);
    // toggled is also emitted when code changes the box, which is why refresh() blocks its
    // signals.
    connect(findsText_, &QCheckBox::toggled, this, [this](bool on) { model_.setFindsTextInPictures(on); });

    auto* stored = new QWidget(this);
    auto* storedLayout = new QVBoxLayout(stored);
    storedLayout->setContentsMargins(0, 0, 0, 0);
    storedLayout->setSpacing(8);
    itemCount_ = SettingsLook::label({}, Style::calloutSize, Tone::secondary, true, stored);
    storedLayout->addWidget(itemCount_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    showFolder_ = new QPushButton(text(strings[S::showInFinder]), stored);
    clear_ = new QPushButton(text(strings[S::clearHistory]), stored);
    for (QPushButton* button : {showFolder_, clear_}) {
        button->setFont(Style::font(SettingsLook::bodySize));
        buttons->addWidget(button);
    }
    buttons->addStretch();
    storedLayout->addLayout(buttons);
    form.addRow(new QLabel(this), stored);
    connect(showFolder_, &QPushButton::clicked, this, &HistorySettings::revealDataFolder);
    connect(clear_, &QPushButton::clicked, this, [this] { ClearHistory::confirm(model_); });

    // itemsChanged matters for the count and the Clear button, settingsChanged for the two
    // settings. One refresh() serves both, as it is cheap.
    connect(&model_, &AppModel::itemsChanged, this, &HistorySettings::refresh);
    connect(&model_, &AppModel::settingsChanged, this, &HistorySettings::refresh);
    refresh();
}

void HistorySettings::revealDataFolder() {
    const std::filesystem::path folder = model_.store().directory;
    std::error_code ignored;  // the file manager is asked to show it anyway
    // create_directories() returns true only if it made the folder, so only a new one is limited
    // to its owner (mode 0700). An existing folder keeps the permissions it has, and a failure
    // gives false and skips this step too.
    if (std::filesystem::create_directories(folder, ignored))
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
    applications_.revealFiles({folder.string()});
}

void HistorySettings::refresh() {
    {
        const QSignalBlocker blocker(retention_);
        // findData() turns the stored value back into a position in the list. A value that isn't
        // in the list gives -1, which leaves the box without a selection.
        retention_->setCurrentIndex(retention_->findData(static_cast<int>(model_.settings().retention)));
    }
    {
        // Otherwise setting the box from the model would call setFindsTextInPictures() again from
        // inside a settings update.
        const QSignalBlocker blocker(findsText_);
        findsText_->setChecked(model_.settings().findsTextInPictures);
    }
    itemCount_->setText(text(model_.strings().format(S::itemsStored, {model_.items().size()})));
    // Pinned entries count here. With nothing but pinned ones the button stays enabled, and
    // ClearHistory::confirm() returns without asking.
    clear_->setEnabled(!model_.items().empty());
}

}  // namespace vellumor
