// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <chrono>
#include <functional>

namespace platform {
class WaitCursor;
}

// The window's thread waiting without freezing the window: it paints, its timers and the events
// posted to it run, and the user's input waits in the queue until the wait ends. What must not
// happen meanwhile (the search's messages in the main dialog) the caller holds back itself.
namespace WindowWait {

void Sleep(std::chrono::milliseconds duration);

// Runs the work on a thread of its own, with the busy cursor, and returns when it is done. The
// work's network calls count as the window's own (platform::ForegroundCallScope), so they never
// wait behind the search's. Where no thread can be made, the work runs on the caller's.
void Run(platform::WaitCursor& cursor, const std::function<void()>& work);

}  // namespace WindowWait
