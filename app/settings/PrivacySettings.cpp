/*
 * Shows the model's ignored applications as list rows and turns the user's adding, removing and
 * restoring into calls on the model. Those calls leave the rows alone: refresh rebuilds them from
 * the settings, once at the end of the constructor and again on settingsChanged. The selection is
 * kept as an application id in selection_, so it outlives the rows, which a rebuild deletes. Files
 * that could not be added leave a text in message_, shown under the buttons until the next
 * addFiles.
 */
#include "app/settings/PrivacySettings.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "app/model/AppModel.h"
#include "app/platform/DesktopEntries.h"
#include "app/settings/SettingsLook.h"
#include "app/shared/Style.h"
#include "app/shared/Symbols.h"
#include "app/shared/ThumbnailCache.h"

namespace vellumor {

using SettingsLook::Tone;
using SettingsLook::text;

namespace {

// One ignored application: its icon (or a dashed outline when it is not installed), its
// name, and its id at the far end.
QWidget* row(const ExcludedApp& app, double iconSize) {
    // Built without a parent: refresh passes the row to setItemWidget, which takes ownership of
    // it.
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(6, 3, 8, 3);
    layout->setSpacing(8);
    auto* icon = new QLabel(widget);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setFixedSize(static_cast<int>(iconSize), static_cast<int>(iconSize));
    const QString id = text(app.bundleID);
    if (const std::optional<QImage> image = ThumbnailCache::shared().appIcon(id, iconSize)) {
        icon->setPixmap(QPixmap::fromImage(*image));
        icon->setProperty("installed", true);
    } else {
        icon->setPixmap(Symbols::pixmap("app.dashed", iconSize, Style::tertiary(widget->palette()), 2));
        icon->setProperty("installed", false);
    }
    icon->setScaledContents(true);
    layout->addWidget(icon);
    layout->addWidget(SettingsLook::label(text(app.name), SettingsLook::bodySize));
    layout->addStretch();
    layout->addWidget(SettingsLook::label(id, SettingsLook::captionSize, Tone::tertiary));
    widget->setAccessibleName(text(app.name) + QStringLiteral(", ") + id);
    return widget;
}

}  // namespace

// Compares ids alone, so an entry under another name still counts as present, and order or extra
// entries make no difference. With defaults A and B, the list B, C gives true because A is absent;
// A, B, C gives false. A platform without defaults gives false.
bool PrivacySettings::defaultsMissing(const std::vector<ExcludedApp>& apps, Platform platform) {
    const std::vector<ExcludedApp>& defaults = PasswordManagers::defaults(platform);
    return std::any_of(defaults.begin(), defaults.end(),
                       [&](const ExcludedApp& wanted) {
                           return std::none_of(apps.begin(), apps.end(),
                                               [&](const ExcludedApp& app) { return app.id() == wanted.id(); });
                       });
}

PrivacySettings::PrivacySettings(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    const Strings& strings = model.strings();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(12);

    auto* points = new QVBoxLayout;
    points->setSpacing(6);
    // The symbols in the secondary colour, in a box 20 wide; the texts in the primary one.
    for (const auto& [symbol, key] : {std::pair{"lock.shield", S::privacyIntro}, std::pair{"eye.slash", S::privacyMarked}})
        points->addWidget(SettingsLook::symbolLabel(symbol, text(strings[key]), Style::calloutSize, Tone::primary, true,
                                                    8, 20, Tone::secondary));
    layout->addLayout(points);

    auto* apps = new QVBoxLayout;
    apps->setSpacing(6);
    QLabel* heading = SettingsLook::label(text(strings[S::excludedApps]), Style::headlineSize);
    heading->setFont(Style::font(Style::headlineSize, QFont::DemiBold));
    apps->addWidget(heading);

    list_ = new QListWidget(this);
    list_->setFixedHeight(listHeight);
    list_->setAlternatingRowColors(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->installEventFilter(this);
    // A child of the viewport, so it lies over the rows' area; no layout manages it, and its
    // geometry is set by hand.
    empty_ = SettingsLook::label(text(strings[S::noExcludedApps]), SettingsLook::bodySize, Tone::secondary, false,
                                 list_->viewport());
    empty_->setAlignment(Qt::AlignCenter);
    apps->addWidget(list_);
    // remove_ is created further down. The slot can't run before that, because the list has no
    // rows until refresh fills it at the end.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> chosen = list_->selectedItems();
        selection_ = chosen.isEmpty() ? std::nullopt
                                      : std::optional(chosen.front()->data(Qt::UserRole).toString().toStdString());
        remove_->setEnabled(selection_.has_value());
    });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    add_ = new QPushButton(Symbols::icon("plus", Style::primary(palette())), text(strings[S::addApp]), this);
    remove_ = new QPushButton(text(strings[S::removeApp]), this);
    restore_ = new QPushButton(text(strings[S::restoreDefaults]), this);
    buttons->addWidget(add_, 0, Qt::AlignVCenter);
    buttons->addWidget(remove_, 0, Qt::AlignVCenter);
    buttons->addStretch();
    buttons->addWidget(restore_, 0, Qt::AlignVCenter);
    for (QPushButton* button : {add_, remove_, restore_}) button->setFont(Style::font(SettingsLook::bodySize));
    apps->addLayout(buttons);
    connect(add_, &QPushButton::clicked, this, &PrivacySettings::addApp);
    connect(remove_, &QPushButton::clicked, this, &PrivacySettings::removeSelected);
    connect(restore_, &QPushButton::clicked, this, [this] { model_.restoreDefaultExcludedApps(); });

    apps->addWidget(SettingsLook::label(text(strings[S::excludedAppsNote]), Style::calloutSize, Tone::secondary, true));
    messageLabel_ = SettingsLook::label({}, Style::calloutSize, Tone::red, true, this);
    messageLabel_->setVisible(false);
    apps->addWidget(messageLabel_);
    // Joining this widget's layout also gives the labels made without a parent, such as the
    // heading and the note, this widget as parent, which then deletes them.
    layout->addLayout(apps);

    chooseFiles = [this] { return runDialog(); };
    connect(&model_, &AppModel::settingsChanged, this, &PrivacySettings::refresh);
    refresh();
}

QStringList PrivacySettings::runDialog() {
    // The button's text doubles as the title without its ellipsis: "Add…" would become "Add".
    QFileDialog dialog(window(), text(model_.strings()[S::addApp]).remove(QStringLiteral("…")),
                       QStringLiteral("/usr/share/applications"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(QStringLiteral("*.desktop"));
    dialog.setLabelText(QFileDialog::Accept, text(model_.strings()[S::addApp]).remove(QStringLiteral("…")));
    dialog.setLabelText(QFileDialog::Reject, text(model_.strings()[S::cancel]));
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

void PrivacySettings::addApp() {
    // An unset function counts as a cancel; calling it would throw.
    const QStringList files = chooseFiles ? chooseFiles() : QStringList();
    if (files.isEmpty()) return;  // cancelled: the message stays
    addFiles(files);
}

void PrivacySettings::addFiles(const QStringList& files) {
    // One bad file does not stop the rest, and a later success does not erase an earlier problem.
    // With an unreadable entry, a refused one and a good one, the third is added and the message
    // is the refusal of the second.
    std::optional<std::string> problem;
    for (const QString& file : files) {
        const std::optional<platform::DesktopEntry> entry =
            platform::DesktopEntries::readFile(std::filesystem::path(file.toStdString()));
        if (!entry) {
            problem = std::string(model_.strings()[S::notAnApp]);
            continue;
        }
        if (auto refused = model_.addExcludedApp(ExcludedApp{entry->id, entry->name})) problem = std::move(refused);
    }
    setMessage(std::move(problem));
}

void PrivacySettings::removeSelected() {
    // The Delete and Backspace keys come here even with nothing selected, when the button is
    // disabled.
    if (!selection_) return;
    const std::vector<ExcludedApp>& apps = model_.settings().excludedApps;
    const auto found =
        std::find_if(apps.begin(), apps.end(), [&](const ExcludedApp& app) { return app.id() == *selection_; });
    if (found == apps.end()) return;
    // A copy, since found points into the model's own vector, which the removal may change.
    const ExcludedApp chosen = *found;
    // Reset before the model call, so a refresh during it has no selection to bring back.
    selection_.reset();
    model_.removeExcludedApp(chosen);
}

bool PrivacySettings::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            // The key counts as handled even when nothing was removed, so the list does not see
            // it.
            removeSelected();
            return true;
        }
    }
    if (watched == list_ && event->type() == QEvent::Resize) empty_->setGeometry(list_->viewport()->rect());
    return QWidget::eventFilter(watched, event);
}

void PrivacySettings::setMessage(std::optional<std::string> message) {
    message_ = std::move(message);
    messageLabel_->setText(message_ ? text(*message_) : QString());
    messageLabel_->setVisible(message_.has_value());
    SettingsLook::relayout(messageLabel_);
}

void PrivacySettings::refresh() {
    const std::vector<ExcludedApp>& apps = model_.settings().excludedApps;
    // A copy of the id to look for among the new rows, as clear deletes the old items with their
    // selection.
    const std::optional<std::string> keep = selection_;
    {
        // Without this, clear would report a selection change and the slot would empty selection_
        // and switch the button off in the middle of the rebuild. Since the slot stays silent,
        // both are set by hand below.
        const QSignalBlocker blocker(list_);
        list_->clear();
        for (const ExcludedApp& app : apps) {
            auto* item = new QListWidgetItem(list_);
            item->setData(Qt::UserRole, text(app.id()));
            QWidget* shown = row(app, iconSize);
            // The icon of 18 with margins of 3 above and below takes 24, so 26 leaves 2 to spare.
            item->setSizeHint(QSize(0, 26));
            list_->setItemWidget(item, shown);
            if (keep && app.id() == *keep) item->setSelected(true);
        }
    }
    // Read back from the rows rather than from keep: an id no longer in the settings matched no
    // row, so it ends up as no selection.
    selection_.reset();
    if (const QList<QListWidgetItem*> chosen = list_->selectedItems(); !chosen.isEmpty())
        selection_ = chosen.front()->data(Qt::UserRole).toString().toStdString();
    empty_->setGeometry(list_->viewport()->rect());
    empty_->setVisible(apps.empty());
    remove_->setEnabled(selection_.has_value());
    restore_->setEnabled(defaultsMissing(apps, model_.strings().platform));
}

}  // namespace vellumor
