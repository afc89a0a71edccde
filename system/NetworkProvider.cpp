// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/NetworkProvider.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

#include "platform/Errors.h"
#include "system/LastError.h"

namespace platform {
namespace {

// What the provider left on this thread for GetLastExtendedError, as the platform keeps it.
thread_local std::optional<ExtendedError> heldExtendedError;

struct EnumState {
  std::unique_ptr<EnumCursor> cursor;
  // An entry read from the cursor that did not fit into the last batch.
  std::optional<NetEntry> pending;
  // A failure that came after some entries of a batch: the batch goes out first.
  std::optional<CallStatus> pendingFailure;
  bool exhausted = false;
};

// Handles are checked against the live ones, so that a stale or foreign handle is refused
// rather than followed.
std::mutex handlesMutex;
std::unordered_set<EnumState*>& LiveHandles() {
  static std::unordered_set<EnumState*> handles;
  return handles;
}

EnumState* Lookup(EnumHandle handle) {
  std::lock_guard lock(handlesMutex);
  auto* state = static_cast<EnumState*>(handle);
  return LiveHandles().count(state) ? state : nullptr;
}

uint32_t Fail(uint32_t code) {
  SetLastError(code);
  heldExtendedError.reset();
  return code;
}

uint32_t Fail(const CallStatus& status) {
  SetLastError(status.lastError);
  heldExtendedError = status.extended;
  return status.result;
}

size_t StringBytes(const NetEntry& entry) {
  return entry.localName.size() + entry.remoteName.size() + entry.comment.size() + entry.provider.size() +
         entry.backendKey.size() + 5;
}

// Records grow from the start of the buffer and strings from its end, as the platform lays a
// batch out. Every string field points into the buffer, an empty one at an empty string, so that
// a reader never meets a null where it prints a name.
class BatchWriter {
 public:
  BatchWriter(void* buffer, size_t size) : bytes_(static_cast<char*>(buffer)), stringsStart_(size) {}

  static size_t Needed(const NetEntry& entry) { return sizeof(NetResource) + StringBytes(entry); }

  bool Fits(const NetEntry& entry) const {
    const size_t recordsEnd = (count_ + 1) * sizeof(NetResource);
    return recordsEnd <= stringsStart_ && stringsStart_ - recordsEnd >= StringBytes(entry);
  }

  void Add(const NetEntry& entry) {
    NetResource record{};
    record.scope = entry.scope;
    record.type = entry.type;
    record.displayType = entry.displayType;
    record.usage = entry.usage;
    record.localName = Store(entry.localName);
    record.remoteName = Store(entry.remoteName);
    record.comment = Store(entry.comment);
    record.provider = Store(entry.provider);
    record.backendKey = Store(entry.backendKey);
    // memcpy: the caller's buffer need not be aligned for the record.
    std::memcpy(bytes_ + count_ * sizeof(NetResource), &record, sizeof record);
    ++count_;
  }

  uint32_t Count() const { return static_cast<uint32_t>(count_); }

 private:
  const char* Store(const std::string& text) {
    stringsStart_ -= text.size() + 1;
    std::memcpy(bytes_ + stringsStart_, text.c_str(), text.size() + 1);
    return bytes_ + stringsStart_;
  }

  char* bytes_;
  size_t count_ = 0;
  size_t stringsStart_;
};

void CopyTruncated(char* destination, uint32_t size, const std::string& text) {
  if (destination == nullptr || size == 0) return;
  const size_t length = std::min<size_t>(text.size(), size - 1);
  std::memcpy(destination, text.data(), length);
  destination[length] = '\0';
}

}  // namespace

NetEntry EntryFromResource(const NetResource& resource) {
  auto text = [](const char* value) { return value ? std::string(value) : std::string(); };
  NetEntry entry;
  entry.scope = resource.scope;
  entry.type = resource.type;
  entry.displayType = resource.displayType;
  entry.usage = resource.usage;
  entry.localName = text(resource.localName);
  entry.remoteName = text(resource.remoteName);
  entry.comment = text(resource.comment);
  entry.provider = text(resource.provider);
  entry.backendKey = text(resource.backendKey);
  return entry;
}

uint32_t NetworkProvider::OpenEnum(uint32_t /*scope*/, uint32_t /*type*/, uint32_t /*usage*/,
                                   const NetResource* parent, EnumHandle* handle) {
  // The backend always presents the whole global network to every kind of resource: the
  // program asks for nothing else.
  if (handle == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *handle = nullptr;
  std::unique_ptr<EnumCursor> cursor;
  CallStatus status;
  if (parent != nullptr) {
    const NetEntry entry = EntryFromResource(*parent);
    status = backend_.OpenEnum(&entry, cursor);
  } else {
    status = backend_.OpenEnum(nullptr, cursor);
  }
  if (status.result != ERROR_SUCCESS) return Fail(status);
  auto state = std::make_unique<EnumState>();
  state->cursor = std::move(cursor);
  state->exhausted = state->cursor == nullptr;
  {
    std::lock_guard lock(handlesMutex);
    LiveHandles().insert(state.get());
  }
  *handle = state.release();
  return ERROR_SUCCESS;
}

uint32_t NetworkProvider::EnumResource(EnumHandle handle, uint32_t* count, void* buffer,
                                       uint32_t* bufferSize) {
  EnumState* state = Lookup(handle);
  if (state == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if (count == nullptr || bufferSize == nullptr || *count == 0 || (buffer == nullptr && *bufferSize != 0))
    return Fail(ERROR_INVALID_PARAMETER);

  if (state->pendingFailure) {
    const CallStatus failure = *state->pendingFailure;
    state->pendingFailure.reset();
    *count = 0;
    return Fail(failure);
  }

  BatchWriter batch(buffer, *bufferSize);
  const uint32_t maximum = *count;
  *count = 0;
  while (batch.Count() < maximum) {
    if (!state->pending) {
      if (state->exhausted) break;
      NetEntry entry;
      const CallStatus status = state->cursor->Next(entry);
      if (status.result == kEndOfBatch) break;
      if (status.result == ERROR_NO_MORE_ITEMS) {
        state->exhausted = true;
        break;
      }
      if (status.result != ERROR_SUCCESS) {
        if (batch.Count() == 0) return Fail(status);
        state->pendingFailure = status;
        break;
      }
      state->pending = std::move(entry);
    }
    if (!batch.Fits(*state->pending)) {
      if (batch.Count() > 0) break;
      *bufferSize = static_cast<uint32_t>(BatchWriter::Needed(*state->pending));
      return Fail(ERROR_MORE_DATA);
    }
    batch.Add(*state->pending);
    state->pending.reset();
  }
  if (batch.Count() == 0 && state->exhausted) return Fail(ERROR_NO_MORE_ITEMS);
  *count = batch.Count();
  return ERROR_SUCCESS;
}

uint32_t NetworkProvider::CloseEnum(EnumHandle handle) {
  auto* state = static_cast<EnumState*>(handle);
  {
    std::lock_guard lock(handlesMutex);
    if (LiveHandles().erase(state) == 0) return Fail(ERROR_INVALID_HANDLE);
  }
  delete state;
  return ERROR_SUCCESS;
}

uint32_t NetworkProvider::GetLastExtendedError(uint32_t* code, char* description, uint32_t descriptionSize,
                                               char* providerName, uint32_t providerNameSize) {
  if (code == nullptr) return ERROR_INVALID_PARAMETER;
  if (!heldExtendedError || heldExtendedError->queryFails) return ERROR_NOT_SUPPORTED;
  *code = heldExtendedError->code;
  CopyTruncated(description, descriptionSize, heldExtendedError->description);
  CopyTruncated(providerName, providerNameSize, heldExtendedError->provider);
  return ERROR_SUCCESS;
}

}  // namespace platform
