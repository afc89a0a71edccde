// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/SearchFixture.h"

#include <QCoreApplication>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "system/qt/Window.h"
#include "network/sim/SimNetwork.h"

namespace {

// Posted messages need an application object; the core tests have none of their own.
void EnsureApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "tollvane-tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* application = new QCoreApplication(argc, argv);
  (void)application;
}

// The two components before the marker in a check path, from a '/'-separated home directory.
std::string CheckDirectory(const std::string& homeDir) {
  const size_t last = homeDir.rfind('/');
  if (last == std::string::npos) return {};
  const size_t before = last == 0 ? std::string::npos : homeDir.rfind('/', last - 1);
  const std::string parent = before == std::string::npos
                                 ? homeDir.substr(0, last)
                                 : homeDir.substr(before + 1, last - before - 1);
  return parent + "/" + homeDir.substr(last + 1);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const RecordedMessage& message) {
  return out << "{message " << message.message << ", code " << message.code << ", value "
             << message.value << "}";
}

std::vector<RecordedMessage> MessagesOfSearch(int finds, int endCode, int endValue) {
  std::vector<RecordedMessage> messages;
  for (int index = 0; index < finds; ++index)
    messages.push_back({platform::WM_USER, JOB_FOUND, index});
  messages.push_back({platform::WM_USER, endCode, endValue});
  return messages;
}

MessageRecorder::MessageRecorder() {
  EnsureApplication();
  handle_ = platform::RegisterWindow(this);
}

MessageRecorder::~MessageRecorder() {
  platform::UnregisterWindow(handle_);
  // The registry leaves its dispatcher to deleteLater, which a loop of processEvents never runs.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool MessageRecorder::HasEndMessage() const {
  for (const RecordedMessage& message : messages_)
    if (message.code == JOB_DONE || message.code == JOB_ABORTED) return true;
  return false;
}

bool MessageRecorder::event(QEvent* event) {
  if (event->type() != platform::PostedMessageEvent::EventType()) return QObject::event(event);
  const auto* posted = static_cast<const platform::PostedMessageEvent*>(event);
  messages_.push_back({posted->message, static_cast<int>(static_cast<uint32_t>(posted->wParam)),
                       static_cast<long long>(posted->lParam)});
  return true;
}

SearchFixture::SearchFixture(SearchSettings settings)
    : settings_(std::move(settings)),
      currentDirectory_(directory_.Path()),
      window_(std::make_unique<MessageRecorder>()) {}

SearchFixture::~SearchFixture() {
  app_.reset();
  system_.reset();
}

bool SearchFixture::LoadNetwork(const std::string& text, std::string* error) {
  std::string reason;
  directory_.Write("network.txt", text);
  std::unique_ptr<platform::NetworkBackend> network =
      platform::sim::LoadSimNetwork(directory_ / "network.txt", reason, settings_.concurrency);
  if (!network) {
    if (error != nullptr) *error = reason;
    return false;
  }
  UseNetwork(std::move(network));
  return true;
}

void SearchFixture::UseNetwork(std::unique_ptr<platform::NetworkBackend> network) {
  app_.reset();
  auto recording = std::make_unique<RecordingBackend>(std::move(network));
  backend_ = recording.get();
  std::unique_ptr<platform::NetworkBackend> outer = std::move(recording);
  if (settings_.wrap) outer = settings_.wrap(std::move(outer));
  system_ = std::make_unique<platform::System>(std::move(outer));
  app_ = std::make_unique<CLocatorApp>(*system_);
  app_->m_strHomeDir = settings_.homeDir;
  app_->m_strMarker = settings_.marker;
  app_->m_strSubDir = settings_.subDir;
  app_->m_bLogging = settings_.logging;
}

void SearchFixture::PlaceMarker(const std::string& directory) const {
  directory_.Write(directory + "/" + CheckDirectory(settings_.homeDir) + "/" + settings_.marker,
                   "");
}

void SearchFixture::RemoveMarker(const std::string& directory) const {
  std::filesystem::remove(
      directory_ / (directory + "/" + CheckDirectory(settings_.homeDir) + "/" + settings_.marker));
}

void SearchFixture::Prepare(CNetSearchJob& job, int platformId) const {
  job.m_bLogServers = settings_.logging;
  job.m_nPlatformId = platformId;
}

uint32_t SearchFixture::RunHere(TestSearchJob& job, uint32_t message) {
  job.SetTarget(window_->Handle(), message);
  const uint32_t result = job.Run();
  DeliverPostedMessages();
  return result;
}

bool SearchFixture::StartAndWait(CNetSearchJob& job, std::chrono::milliseconds deadline) {
  if (!job.Start(window_->Handle(), platform::WM_USER)) return false;
  return WaitUntil([&] { return window_->HasEndMessage() && !job.IsRunning(); }, deadline);
}

bool SearchFixture::WaitUntil(const std::function<bool()>& condition,
                              std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    DeliverPostedMessages();
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void SearchFixture::DeliverPostedMessages() { QCoreApplication::processEvents(); }

std::vector<std::string> SearchFixture::Finds(const CNetSearchJob& job) {
  const auto count = static_cast<size_t>(job.m_nCount);
  return {job.m_strResults.begin(), job.m_strResults.begin() + static_cast<long>(count)};
}
