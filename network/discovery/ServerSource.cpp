// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/discovery/ServerSource.h"

#include <system_error>
#include <thread>

namespace platform::discovery {

std::vector<SourceAnswer> AskTogether(const std::vector<ServerSource*>& sources) {
  std::vector<SourceAnswer> answers(sources.size());
  std::vector<std::thread> others;
  for (size_t index = 1; index < sources.size(); ++index) {
    try {
      others.emplace_back([&answers, &sources, index] { answers[index] = sources[index]->Ask(); });
    } catch (const std::system_error&) {
      // No thread to spare: this source waits for the caller's turn.
      answers[index] = sources[index]->Ask();
    }
  }
  if (!sources.empty()) answers[0] = sources[0]->Ask();
  for (std::thread& other : others) other.join();
  return answers;
}

}  // namespace platform::discovery
