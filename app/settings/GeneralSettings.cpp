/*
 * Builds the form of general settings and keeps it in step with the model. Control and data move
 * in a circle: a user's action calls a setter on the model, the model's signals call refresh, and
 * refresh copies the model's state back into the controls. The model therefore stays the only
 * source of what is shown, and refresh must not set off the handlers that write to it. Every
 * control has to exist before the first refresh, at the end of the constructor.
 */
#include "app/settings/GeneralSettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/settings/HotkeyRecorder.h"
#include "app/settings/SettingsLook.h"
#include "app/shared/Style.h"

namespace vellumor {

using SettingsLook::Tone;
using SettingsLook::text;

GeneralSettings::GeneralSettings(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    const Strings& strings = model.strings();
    SettingsLook::Form form(this);
    auto rowLabel = [&](S key) { return SettingsLook::label(text(strings[key]), SettingsLook::bodySize); };

    auto* login = new QWidget(this);
    auto* loginLayout = new QVBoxLayout(login);
    loginLayout->setContentsMargins(0, 0, 0, 0);
    loginLayout->setSpacing(4);
    launchAtLogin_ = new QCheckBox(text(strings[S::launchAtLogin]), login);
    launchAtLogin_->setFont(Style::font(SettingsLook::bodySize));
    // Stays hidden until a change of the login item returns a failure message, and is hidden again
    // by the next change that succeeds.
    launchError_ = SettingsLook::label({}, Style::calloutSize, Tone::red, true, login);
    launchError_->setVisible(false);
    loginLayout->addWidget(launchAtLogin_);
    loginLayout->addWidget(launchError_);
    // The empty label fills the label column, so the box lines up with the controls of the other
    // rows.
    form.addRow(new QLabel(this), login);
    connect(launchAtLogin_, &QCheckBox::toggled, this, [this](bool on) {
        const std::optional<std::string> failure = model_.setLaunchAtLogin(on);
        launchError_->setText(failure ? text(*failure) : QString());
        launchError_->setVisible(failure.has_value());
        SettingsLook::relayout(launchError_);
        refresh();  // the box shows the login item as it is, also after a refusal
    });

    recorder_ = new HotkeyRecorder(model, this);
    form.addRow(rowLabel(S::shortcut), recorder_, &recorder_->mainButton());
    // Creates mergeSeparator_, which refresh uses without a null check, so this has to come before
    // any call of refresh.
    addSeveralEntriesRows(form);

    auto* positions = new QWidget(this);
    auto* positionLayout = new QVBoxLayout(positions);
    positionLayout->setContentsMargins(0, 0, 0, 0);
    positionLayout->setSpacing(4);
    pointer_ = new QRadioButton(text(strings[S::positionPointer]), positions);
    center_ = new QRadioButton(text(strings[S::positionCenter]), positions);
    auto* group = new QButtonGroup(positions);
    for (QRadioButton* option : {pointer_, center_}) {
        option->setFont(Style::font(SettingsLook::bodySize));
        group->addButton(option);
        positionLayout->addWidget(option);
    }
    form.addRow(rowLabel(S::panelPosition), positions, pointer_);
    // clicked comes only from a user's action, not from setChecked, so refresh can set both
    // buttons without blocking their signals.
    connect(pointer_, &QRadioButton::clicked, this, [this] { model_.setPanelPosition(PanelPosition::pointer); });
    connect(center_, &QRadioButton::clicked, this, [this] { model_.setPanelPosition(PanelPosition::center); });

    auto* pasting = new QWidget(this);
    auto* pastingLayout = new QVBoxLayout(pasting);
    pastingLayout->setContentsMargins(0, 0, 0, 0);
    pastingLayout->setSpacing(6);
    accessibilityOn_ = SettingsLook::symbolLabel("checkmark.circle.fill", text(strings[S::accessibilityOn]),
                                                 Style::calloutSize, Tone::green, true);
    accessibilityOff_ = new QWidget(pasting);
    auto* offLayout = new QVBoxLayout(accessibilityOff_);
    offLayout->setContentsMargins(0, 0, 0, 0);
    offLayout->setSpacing(6);
    offLayout->addWidget(
        SettingsLook::label(text(strings[S::accessibilityOff]), Style::calloutSize, Tone::secondary, true));
    // Both explanations are in the layout at once; refresh shows exactly one of them, depending on
    // whether access is granted.
    pastingLayout->addWidget(accessibilityOn_);
    pastingLayout->addWidget(accessibilityOff_);
    form.addRow(rowLabel(S::pasting), pasting);

    auto* selections = new QWidget(this);
    auto* selectionsLayout = new QVBoxLayout(selections);
    selectionsLayout->setContentsMargins(0, 0, 0, 0);
    selectionsLayout->setSpacing(4);
    mouseSelections_ = new QCheckBox(text(strings[S::recordMouseSelections]), selections);
    mouseSelections_->setFont(Style::font(SettingsLook::bodySize));
    selectionsLayout->addWidget(mouseSelections_);
    selectionsLayout->addWidget(
        SettingsLook::label(text(strings[S::recordMouseSelectionsNote]), Style::calloutSize, Tone::secondary, true));
    form.addRow(new QLabel(this), selections);
    // toggled also fires when code changes the box, which is why refresh blocks the signals of
    // this box and of the login box.
    connect(mouseSelections_, &QCheckBox::toggled, this, [this](bool on) { model_.setRecordsMouseSelections(on); });

    connect(&model_, &AppModel::settingsChanged, this, [this] { refresh(); });
    connect(&model_, &AppModel::changed, this, [this] { refresh(); });
    connect(&model_, &AppModel::accessibilityTrustedChanged, this, [this] { refresh(); });
    refresh();
}

// Access can be granted or withdrawn outside the program, so the model checks it again each time
// the tab is shown.
void GeneralSettings::showEvent(QShowEvent* event) {
    model_.refreshAccessibility();
    QWidget::showEvent(event);
}

void GeneralSettings::refresh() {
    {
        // Without the blocker, a box corrected from on to off after a refusal would emit toggled,
        // and the handler would ask the model to change the login item once more.
        const QSignalBlocker blocker(launchAtLogin_);
        launchAtLogin_->setChecked(model_.launchAtLogin());
    }
    const PanelPosition position = model_.settings().panelPosition;
    // The checked button of an exclusive group ignores setChecked(false). Going from pointer to
    // center, the first call does nothing and the second checks center_, which unchecks pointer_.
    pointer_->setChecked(position == PanelPosition::pointer);
    center_->setChecked(position == PanelPosition::center);
    {
        const QSignalBlocker blocker(mouseSelections_);
        mouseSelections_->setChecked(model_.settings().recordsMouseSelections);
    }
    const bool trusted = model_.accessibilityTrusted();
    accessibilityOn_->setVisible(trusted);
    accessibilityOff_->setVisible(!trusted);
    refreshSeveralEntries();
}

void GeneralSettings::addSeveralEntriesRows(SettingsLook::Form& form) {
    const Strings& strings = model_.strings();
    pasteNextRecorder_ = new HotkeyRecorder(model_, this, HotkeyRecorder::Purpose::pasteNext);
    form.addRow(SettingsLook::label(text(strings[S::pasteNextShortcut]), SettingsLook::bodySize), pasteNextRecorder_,
                &pasteNextRecorder_->mainButton());

    mergeSeparator_ = new QComboBox(this);
    mergeSeparator_->setFont(Style::font(SettingsLook::bodySize));
    // Each item carries its enum value as data, so the order in the list can change without
    // changing what is stored.
    for (const auto& [separator, title] : {std::pair{MergeSeparator::lineBreak, S::separatorLineBreak},
                                           std::pair{MergeSeparator::space, S::separatorSpace},
                                           std::pair{MergeSeparator::nothing, S::separatorNothing}})
        mergeSeparator_->addItem(text(strings[title]), static_cast<int>(separator));
    mergeSeparator_->setAccessibleName(text(strings[S::mergeSeparator]));
    auto* holder = new QWidget(this);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(mergeSeparator_, 0, Qt::AlignLeft);
    form.addRow(SettingsLook::label(text(strings[S::mergeSeparator]), SettingsLook::bodySize), holder, mergeSeparator_);
    // activated reports a user's choice only, even when the same item is picked again; the value
    // is read from the item's data, not from its index.
    connect(mergeSeparator_, &QComboBox::activated, this, [this](int index) {
        model_.setMergeSeparator(static_cast<MergeSeparator>(mergeSeparator_->itemData(index).toInt()));
    });
}

void GeneralSettings::refreshSeveralEntries() {
    const QSignalBlocker blocker(mergeSeparator_);
    // findData turns the stored value back into an index; a value without an item gives -1, which
    // leaves the box with nothing selected.
    mergeSeparator_->setCurrentIndex(mergeSeparator_->findData(static_cast<int>(model_.settings().mergeSeparator)));
}

}  // namespace vellumor
