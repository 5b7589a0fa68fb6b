/*
 * Holds the one request object, created when first asked for.
 */
#include "app/settings/SettingsTab.h"

namespace vellumor {

SettingsTabRequests& SettingsTabRequests::shared() {
    static SettingsTabRequests requests;
    return requests;
}

}  // namespace vellumor
