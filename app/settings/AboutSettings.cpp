/*
 * Builds the About tab once, in the constructor: icon, name, version and a row of links. The texts
 * are read from the model during construction and the model is not kept, so later changes to it
 * don't reach this tab. Clicks on the links go through the Applications reference, which therefore
 * has to outlive the widget. The version text and the path of the licence come from the AboutInfo
 * functions, and the licence lookup can be replaced by the caller.
 */
#include "app/settings/AboutSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/platform/Applications.h"
#include "app/settings/SettingsLook.h"
#include "app/shared/Style.h"

namespace vellumor {

using SettingsLook::Tone;
using SettingsLook::text;

namespace AboutInfo {

// An empty string counts as missing, and the two parts are judged separately: "1.2" and "45" give
// "1.2 (45)", while no version and "45" give "dev (45)".
std::string versionString(const std::optional<std::string>& version, const std::optional<std::string>& build) {
    std::string shown = version && !version->empty() ? *version : "dev";
    if (build && !build->empty()) shown += " (" + *build + ")";
    return shown;
}

std::string buildVersion() {
#if defined(VELLUMOR_VERSION) && defined(VELLUMOR_BUILD)
    // Both macros must be defined, as strings, to get here. With only one of them the build calls
    // itself "dev".
    return versionString(std::string(VELLUMOR_VERSION), std::string(VELLUMOR_BUILD));
#else
    return versionString(std::nullopt, std::nullopt);
#endif
}

std::optional<QString> installedEULA() {
    // Relative to the program, so the installation can be moved: a program in /opt/v/bin looks for
    // /opt/v/share/vellumor/EULA.txt.
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vellumor/EULA.txt");
    const QFileInfo file(path);
    if (!file.isFile()) return std::nullopt;
    // Resolves the ".." and symbolic links. Qt gives an empty string for a file that doesn't
    // exist, so the check above has to come first.
    return file.canonicalFilePath();
}

}  // namespace AboutInfo

namespace {

// The accent colour is written into the markup here, so a later palette change doesn't recolour
// the link. Address and title are escaped because the label reads them as HTML.
QLabel* link(const QString& title, const QString& url, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(Style::font(SettingsLook::bodySize));
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<a href=\"%1\" style=\"text-decoration:none; color:%2\">%3</a>")
                       .arg(url.toHtmlEscaped(), Style::accent(parent->palette()).name(), title.toHtmlEscaped()));
    // The label is not told to open links itself, so a click or the keyboard only emits
    // linkActivated, which the constructor connects.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

}  // namespace

AboutSettings::AboutSettings(AppModel& model, platform::Applications& applications, QWidget* parent,
                             EULALookup eula)
    : QWidget(parent), applications_(applications) {
    const Strings& strings = model.strings();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(16);

    auto* icon = new QLabel(this);
    // 64 points at a ratio of 2 asks for 128 pixels, and the fixed size with scaled contents
    // brings whatever comes back to 64 points.
    icon->setPixmap(SettingsLook::applicationIcon().pixmap(QSize(64, 64), 2.0));
    icon->setFixedSize(64, 64);
    icon->setScaledContents(true);
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(6);
    QLabel* name = SettingsLook::label(text(strings[S::appName]), SettingsLook::title2Size);
    name->setFont(Style::font(SettingsLook::title2Size, QFont::DemiBold));
    lines->addWidget(name);
    version_ = SettingsLook::label(text(strings.format(S::version, {AboutInfo::buildVersion()})),
                                   SettingsLook::bodySize, Tone::secondary);
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    lines->addWidget(version_);
    lines->addWidget(SettingsLook::label(text(strings[S::aboutBlurb]), SettingsLook::bodySize, Tone::primary, true));

    auto* links = new QHBoxLayout;
    links->setSpacing(16);
    website_ = link(text(strings[S::website]), text(Links::website), this);
    support_ = link(text(strings[S::support]), text(Links::support), this);
    for (QLabel* each : {website_, support_}) {
        connect(each, &QLabel::linkActivated, this,
                [this](const QString& url) { applications_.openURL(url.toStdString()); });
        links->addWidget(each, 0, Qt::AlignVCenter);
    }
    // An empty function is tested first because calling it would throw. Without a lookup or a
    // file, eula_ stays null and the row has two links.
    if (const std::optional<QString> file = eula ? eula() : std::nullopt) {
        eula_ = SettingsLook::linkButton(text(strings[S::eula]), this);
        const std::string url = QUrl::fromLocalFile(*file).toString().toStdString();
        // The address is captured by value, since the click comes long after this constructor has
        // returned.
        connect(eula_, &QPushButton::clicked, this, [this, url] { applications_.openURL(url); });
        links->addWidget(eula_, 0, Qt::AlignVCenter);
    }
    links->addStretch();
    lines->addLayout(links);
    row->addLayout(lines, 1);
}

}  // namespace vellumor
