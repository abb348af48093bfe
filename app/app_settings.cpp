// Stand-in until quellix.ctl is read: a usable default layout.
#include "app/app_settings.hpp"

namespace app {

AppSettings appSettings;

void LoadAppSettings() {
    appSettings.lightBarY = 23;
    appSettings.lines = 4;
    appSettings.startY = 5;
    appSettings.nodeX = 3;
    appSettings.update = 100;
    appSettings.arrows = true;
    appSettings.colors = {0, 8, 14, 15, 11, 12};
}

void ResetAppSettings() { appSettings = AppSettings{}; }

}  // namespace app
