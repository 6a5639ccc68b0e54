/*
 * Creates the shared set on the first call, all pointers null.
 */
#include "app/app_windows.h"

namespace kelvora {

AppWindows& Windows() {
    static AppWindows windows;
    return windows;
}

} // namespace kelvora
