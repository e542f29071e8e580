#pragma once

#include <functional>

namespace kit {

// Runs `work` once, on the user-interface thread, as soon as the first window
// of the program has been painted and put on the screen: for what a start
// need not wait for (an icon theme, a printer's answer).
void afterFirstFrame(std::function<void()> work);

}  // namespace kit
