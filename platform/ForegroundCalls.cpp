// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ForegroundCalls.h"

namespace platform {
namespace {
thread_local bool inScope = false;
}

ForegroundCallScope::ForegroundCallScope() : previous_(inScope) { inScope = true; }

ForegroundCallScope::~ForegroundCallScope() { inScope = previous_; }

bool InForegroundCallScope() { return inScope; }

}  // namespace platform
