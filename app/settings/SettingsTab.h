// The tabs of the settings window, and the application-wide request to switch to one.
#pragma once

#include <QObject>
#include <array>
#include <string_view>

#include "core/Strings.h"

namespace vellumor {

enum class SettingsTab { general, history, privacy, about };

struct SettingsTabInfo {
    SettingsTab tab;
    S title;
    std::string_view symbol;
};

// The tabs in display order.
inline constexpr std::array<SettingsTabInfo, 4> settingsTabs{{
    {SettingsTab::general, S::general, "gearshape"},
    {SettingsTab::history, S::history, "clock.arrow.circlepath"},
    {SettingsTab::privacy, S::privacy, "hand.raised"},
    {SettingsTab::about, S::about, "info.circle"},
}};

// Posts "switch to this tab" to every open settings window.
class SettingsTabRequests final : public QObject {
    Q_OBJECT

public:
    static SettingsTabRequests& shared();
    void post(SettingsTab tab) { Q_EMIT selectTab(tab); }

Q_SIGNALS:
    void selectTab(vellumor::SettingsTab tab);
};

}  // namespace vellumor
