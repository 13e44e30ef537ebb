// The toolkit's widget tests use the screen harness's window fixture (a window with a plain root
// screen, screenshots in the run's folder).
#pragma once

#include "ScreenHarness.h"

namespace toolkit_screen {

using ScreenFixture = uitest::ScreenFixture;

} // namespace toolkit_screen
