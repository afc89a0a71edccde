// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "network/discovery/ListeningWindow.h"

// When a source stops listening, on a clock of the test's own: the protocol's end when it comes
// before the bound, the bound otherwise, and the bound always for a window set to be listened
// to its end.
namespace {

using platform::ListeningEnd;
using platform::discovery::ListeningWindow;
using std::chrono::milliseconds;

TEST(ListeningWindow, EndsWhenSettledBeforeTheBoundAndAtTheBoundOtherwise) {
  struct Case {
    const char* name;
    bool closeWhenSettled;
    std::vector<int> settledAt;  // what the source told, in order, ms after the start
    int end;
    ListeningEnd reason;
  };
  const Case cases[] = {
      {"nothing settles: the bound", true, {}, 1500, ListeningEnd::Bound},
      {"settled early", true, {950}, 950, ListeningEnd::Settled},
      {"settled after the bound: the bound", true, {1700}, 1500, ListeningEnd::Bound},
      {"settled at the bound itself", true, {1500}, 1500, ListeningEnd::Bound},
      {"the earliest told counts", true, {1200, 800, 1000}, 800, ListeningEnd::Settled},
      {"a fixed window ignores settling", false, {300}, 1500, ListeningEnd::Bound},
  };
  const auto start = ListeningWindow::Clock::time_point() + std::chrono::hours(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListeningWindow window(start, milliseconds(1500), c.closeWhenSettled);
    for (const int at : c.settledAt) window.SettleAt(start + milliseconds(at));
    EXPECT_EQ(window.End(), start + milliseconds(c.end));
    EXPECT_EQ(window.Reason(), c.reason);
    EXPECT_FALSE(window.Over(start + milliseconds(c.end - 1)));
    EXPECT_TRUE(window.Over(start + milliseconds(c.end)));
  }
}

}  // namespace
