// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/LocatorApp.h"
#include "platform/NetworkBackend.h"
#include "system/System.h"
#include "search/NetSearchJob.h"
#include "support/RecordingBackend.h"
#include "support/TempDir.h"

// One message as a job posted it, its code read as the dialog reads it: the low 32 bits of the
// first parameter, signed.
struct RecordedMessage {
  uint32_t message = 0;
  int code = 0;
  long long value = 0;
  bool operator==(const RecordedMessage&) const = default;
};
std::ostream& operator<<(std::ostream& out, const RecordedMessage& message);

// What a search that proved `finds` locations posts: JOB_FOUND 0 .. finds-1, then the end.
std::vector<RecordedMessage> MessagesOfSearch(int finds, int endCode, int endValue);

// A window that records the messages posted to it, in the order they arrive.
class MessageRecorder : public QObject {
 public:
  MessageRecorder();
  ~MessageRecorder() override;
  platform::WindowHandle Handle() const { return handle_; }
  const std::vector<RecordedMessage>& Messages() const { return messages_; }
  bool HasEndMessage() const;
  void Clear() { messages_.clear(); }
  bool event(QEvent* event) override;

 private:
  platform::WindowHandle handle_ = 0;
  std::vector<RecordedMessage> messages_;
};

// A search job whose window can be set without a worker, so that Run() can be called on the
// test's own thread.
class TestSearchJob : public CNetSearchJob {
 public:
  void SetTarget(platform::WindowHandle window, uint32_t message) {
    m_hTargetWnd = window;
    m_nMessage = message;
  }
  uint32_t Result() const { return m_nResult; }
};

struct SearchSettings {
  std::string homeDir = "/opt/q/Suite/Client";
  std::string marker = "WIN.version";
  std::string subDir;
  int logging = 1;
  // How many calls the simulated network serves at once.
  int concurrency = 1;
  // Put around the recording backend, for a test that changes what the network does.
  std::function<std::unique_ptr<platform::NetworkBackend>(std::unique_ptr<platform::NetworkBackend>)>
      wrap;
};

// A simulated network in a temporary directory, the platform and application object built on
// it, and the process's current directory moved there so that the logs land in it. Share
// directories named in the network text are relative to the temporary directory.
class SearchFixture {
 public:
  explicit SearchFixture(SearchSettings settings = {});
  ~SearchFixture();
  SearchFixture(const SearchFixture&) = delete;
  SearchFixture& operator=(const SearchFixture&) = delete;

  // Builds the platform and the application object on the network that text describes;
  // false with the parser's reason.
  bool LoadNetwork(const std::string& text, std::string* error = nullptr);
  // Builds them on another backend (the simulated network that LoadNetwork wrote to
  // network.txt, served some other way).
  void UseNetwork(std::unique_ptr<platform::NetworkBackend> network);

  const TempDir& Directory() const { return directory_; }
  CLocatorApp& App() { return *app_; }
  RecordingBackend& Backend() { return *backend_; }
  MessageRecorder& Window() { return *window_; }

  // Makes a location whose share directory is `directory` provable: the marker file at the
  // check path below it (parent and leaf of the home directory, then the marker name).
  void PlaceMarker(const std::string& directory) const;
  void RemoveMarker(const std::string& directory) const;

  // The job's logging flag from the settings, and the platform id to list shares with.
  void Prepare(CNetSearchJob& job, int platformId = 2) const;
  // Run() on this thread with the recorder as the window, then delivers what it posted.
  uint32_t RunHere(TestSearchJob& job, uint32_t message = platform::WM_USER);
  // Start() with the recorder as the window; true once the end message arrived and the worker
  // has finished, false when that takes longer than the deadline.
  bool StartAndWait(CNetSearchJob& job,
                    std::chrono::milliseconds deadline = std::chrono::seconds(30));
  // Delivers posted messages until condition holds or the deadline passes.
  bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline);
  void DeliverPostedMessages();

  std::string ServersLog() const { return directory_.Read("servers.txt"); }
  std::string ErrorLog() const { return directory_.Read("ERROR.log"); }
  static std::vector<std::string> Finds(const CNetSearchJob& job);

 private:
  SearchSettings settings_;
  TempDir directory_;
  CurrentDirectoryScope currentDirectory_;
  std::unique_ptr<MessageRecorder> window_;
  RecordingBackend* backend_ = nullptr;
  std::unique_ptr<platform::System> system_;
  std::unique_ptr<CLocatorApp> app_;
};
