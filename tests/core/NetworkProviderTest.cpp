// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/Errors.h"
#include "system/LastError.h"
#include "system/NetworkProvider.h"
#include "support/FakeNetwork.h"

namespace {

using platform::NetResource;

constexpr uint32_t kAll = 0xFFFFFFFFu;

// A caller's batch buffer, aligned for the records as the walk's own buffers are.
struct Buffer {
  explicit Buffer(size_t size) : bytes(size) {}
  NetResource* Records() { return reinterpret_cast<NetResource*>(bytes.data()); }
  bool Holds(const char* text) const {
    const auto* start = reinterpret_cast<const char*>(bytes.data());
    return text >= start && text < start + bytes.size() * sizeof(Word);
  }
  using Word = uint64_t;
  std::vector<Word> bytes;
  uint32_t Size() const { return static_cast<uint32_t>(bytes.size() * sizeof(Word)); }
};

class NetworkProviderTest : public ::testing::Test {
 protected:
  NetworkProviderTest() : provider(network) {}

  platform::EnumHandle Open(const NetResource* parent = nullptr) {
    platform::EnumHandle handle = nullptr;
    EXPECT_EQ(provider.OpenEnum(platform::RESOURCE_GLOBALNET, platform::RESOURCETYPE_ANY, 0, parent, &handle),
              platform::ERROR_SUCCESS);
    return handle;
  }

  // Reads batches until the result is not 0; the names of each batch, and the final result.
  std::vector<std::vector<std::string>> ReadAll(platform::EnumHandle handle, size_t bufferBytes,
                                                uint32_t& finalResult) {
    std::vector<std::vector<std::string>> batches;
    Buffer buffer(bufferBytes / sizeof(Buffer::Word));
    for (int guard = 0; guard < 100; ++guard) {
      uint32_t count = kAll;
      uint32_t size = buffer.Size();
      finalResult = provider.EnumResource(handle, &count, buffer.bytes.data(), &size);
      if (finalResult != platform::ERROR_SUCCESS) break;
      std::vector<std::string> names;
      for (uint32_t index = 0; index < count; ++index) {
        const NetResource& record = buffer.Records()[index];
        EXPECT_TRUE(buffer.Holds(record.remoteName) && buffer.Holds(record.provider) &&
                    buffer.Holds(record.localName) && buffer.Holds(record.comment));
        names.push_back(record.remoteName);
      }
      batches.push_back(names);
    }
    return batches;
  }

  static platform::NetEntry Server(const std::string& name) {
    return FakeNetwork::MakeEntry(platform::RESOURCEDISPLAYTYPE_SERVER, name,
                                  platform::RESOURCEUSAGE_CONTAINER);
  }

  FakeNetwork network;
  platform::NetworkProvider provider;
};

TEST_F(NetworkProviderTest, PacksAsManyRecordsAsFitAndKeepsTheRest) {
  FakeNetwork::Level level;
  for (const char* name : {R"(\\A)", R"(\\B)", R"(\\C)", R"(\\D)", R"(\\E)"})
    level.reads.push_back(FakeNetwork::Entry(Server(name)));
  network.SetLevel("", level);
  // Room for two records and their strings, not three.
  const size_t bytes = 2 * (sizeof(NetResource) + 4 + 5 + 5) + 16;
  uint32_t result = 0;
  platform::EnumHandle handle = Open();
  const auto batches = ReadAll(handle, bytes, result);
  EXPECT_EQ(provider.CloseEnum(handle), platform::ERROR_SUCCESS);
  EXPECT_EQ(result, platform::ERROR_NO_MORE_ITEMS);
  using Names = std::vector<std::string>;
  EXPECT_EQ(batches, (std::vector<Names>{{R"(\\A)", R"(\\B)"}, {R"(\\C)", R"(\\D)"}, {R"(\\E)"}}));
}

TEST_F(NetworkProviderTest, RecordsCarryEveryFieldAndNoNulls) {
  platform::NetEntry entry = Server(R"(\\ALPHA)");
  entry.scope = platform::RESOURCE_GLOBALNET;
  entry.type = platform::RESOURCETYPE_DISK;
  entry.comment = "the office";
  entry.backendKey = "key-7";
  FakeNetwork::Level level;
  level.reads = {FakeNetwork::Entry(entry)};
  network.SetLevel("", level);
  platform::EnumHandle handle = Open();
  Buffer buffer(6400 / sizeof(Buffer::Word));
  uint32_t count = kAll, size = buffer.Size();
  ASSERT_EQ(provider.EnumResource(handle, &count, buffer.bytes.data(), &size), platform::ERROR_SUCCESS);
  ASSERT_EQ(count, 1u);
  const NetResource record = buffer.Records()[0];
  EXPECT_EQ(record.type, platform::RESOURCETYPE_DISK);
  EXPECT_EQ(record.displayType, platform::RESOURCEDISPLAYTYPE_SERVER);
  EXPECT_EQ(record.usage, platform::RESOURCEUSAGE_CONTAINER);
  EXPECT_STREQ(record.remoteName, R"(\\ALPHA)");
  EXPECT_STREQ(record.provider, "Fake");
  EXPECT_STREQ(record.comment, "the office");
  EXPECT_STREQ(record.localName, "");

  // Handed back as a parent, the record reaches the backend whole.
  platform::EnumHandle nested = Open(&record);
  const std::vector<platform::NetEntry> opened = network.OpenedParents();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1].remoteName, R"(\\ALPHA)");
  EXPECT_EQ(opened[1].backendKey, "key-7");
  EXPECT_EQ(opened[1].comment, "the office");
  EXPECT_EQ(provider.CloseEnum(nested), platform::ERROR_SUCCESS);
  EXPECT_EQ(provider.CloseEnum(handle), platform::ERROR_SUCCESS);
  EXPECT_EQ(provider.CloseEnum(handle), platform::ERROR_INVALID_HANDLE);
  count = kAll;
  EXPECT_EQ(provider.EnumResource(handle, &count, buffer.bytes.data(), &size),
            platform::ERROR_INVALID_HANDLE);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_HANDLE);
}

TEST_F(NetworkProviderTest, AnEntryLargerThanTheBufferAsksForMoreData) {
  FakeNetwork::Level level;
  level.reads = {FakeNetwork::Entry(Server(R"(\\)" + std::string(200, 'N')))};
  network.SetLevel("", level);
  platform::EnumHandle handle = Open();
  Buffer small(8);
  uint32_t count = kAll, size = small.Size();
  EXPECT_EQ(provider.EnumResource(handle, &count, small.bytes.data(), &size), platform::ERROR_MORE_DATA);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_MORE_DATA);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(size, sizeof(NetResource) + 202 + 1 + 5 + 3);
  // The entry was kept: a buffer of the size asked for receives it.
  Buffer exact((size + sizeof(Buffer::Word) - 1) / sizeof(Buffer::Word));
  count = kAll;
  EXPECT_EQ(provider.EnumResource(handle, &count, exact.bytes.data(), &size), platform::ERROR_SUCCESS);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(std::strlen(exact.Records()[0].remoteName), 202u);
  provider.CloseEnum(handle);
}

TEST_F(NetworkProviderTest, BatchEndsAndFailuresKeepTheirPlace) {
  const platform::ExtendedError extended{77, "provider is tired", "Fake Provider", false};
  struct Case {
    const char* name;
    std::vector<FakeNetwork::Read> reads;
    std::vector<std::vector<std::string>> batches;
    uint32_t finalResult;
    uint32_t lastError;
  };
  const std::vector<Case> cases = {
      {"an empty level", {}, {}, platform::ERROR_NO_MORE_ITEMS, platform::ERROR_NO_MORE_ITEMS},
      {"an end of batch ends even an empty batch",
       {FakeNetwork::Status(platform::kEndOfBatch), FakeNetwork::Entry(Server("a")),
        FakeNetwork::Status(platform::kEndOfBatch), FakeNetwork::Entry(Server("b"))},
       {{}, {"a"}, {"b"}},
       platform::ERROR_NO_MORE_ITEMS,
       platform::ERROR_NO_MORE_ITEMS},
      {"a failure after entries comes with the next call",
       {FakeNetwork::Entry(Server("a")), FakeNetwork::Entry(Server("b")),
        FakeNetwork::Status(59, platform::ERROR_EXTENDED_ERROR, extended)},
       {{"a", "b"}},
       59,
       platform::ERROR_EXTENDED_ERROR},
      {"a failure at once",
       {FakeNetwork::Status(platform::ERROR_MORE_DATA, platform::ERROR_MORE_DATA)},
       {},
       platform::ERROR_MORE_DATA,
       platform::ERROR_MORE_DATA},
  };
  for (const Case& row : cases) {
    FakeNetwork::Level level;
    level.reads = row.reads;
    network.SetLevel("", level);
    platform::EnumHandle handle = Open();
    uint32_t result = 0;
    EXPECT_EQ(ReadAll(handle, 6400, result), row.batches) << row.name;
    EXPECT_EQ(result, row.finalResult) << row.name;
    EXPECT_EQ(platform::GetLastError(), row.lastError) << row.name;
    provider.CloseEnum(handle);
  }
}

TEST_F(NetworkProviderTest, ExtendedErrorIsHeldPerThreadAndTruncatedSafely) {
  FakeNetwork::Level refused;
  refused.open = {1208, platform::ERROR_EXTENDED_ERROR,
                  platform::ExtendedError{4242, "the description", "Fake Provider", false}};
  network.SetLevel(R"(\\REFUSED)", refused);
  FakeNetwork::Level failing;
  failing.open = {1208, platform::ERROR_EXTENDED_ERROR, platform::ExtendedError{1, "x", "y", true}};
  network.SetLevel(R"(\\SILENT)", failing);

  uint32_t code = 0;
  char description[2048] = "unchanged";
  char providerName[2048] = "unchanged";
  std::thread fresh(
      [&] { EXPECT_NE(provider.GetLastExtendedError(&code, description, 2048, providerName, 2048), 0u); });
  fresh.join();

  const platform::NetEntry parentEntry = Server(R"(\\REFUSED)");
  NetResource parent{};
  parent.remoteName = parentEntry.remoteName.c_str();
  platform::EnumHandle handle = reinterpret_cast<platform::EnumHandle>(1);
  EXPECT_EQ(provider.OpenEnum(platform::RESOURCE_GLOBALNET, 0, 0, &parent, &handle), 1208u);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_EXTENDED_ERROR);
  ASSERT_EQ(provider.GetLastExtendedError(&code, description, 2048, providerName, 2048), 0u);
  EXPECT_EQ(code, 4242u);
  EXPECT_STREQ(description, "the description");
  EXPECT_STREQ(providerName, "Fake Provider");

  char shortDescription[5];
  char shortProvider[1];
  ASSERT_EQ(provider.GetLastExtendedError(&code, shortDescription, 5, shortProvider, 1), 0u);
  EXPECT_STREQ(shortDescription, "the ");
  EXPECT_STREQ(shortProvider, "");

  // Another thread does not see this thread's error.
  std::thread other(
      [&] { EXPECT_NE(provider.GetLastExtendedError(&code, description, 2048, providerName, 2048), 0u); });
  other.join();

  parent.remoteName = R"(\\SILENT)";
  EXPECT_EQ(provider.OpenEnum(platform::RESOURCE_GLOBALNET, 0, 0, &parent, &handle), 1208u);
  EXPECT_NE(provider.GetLastExtendedError(&code, description, 2048, providerName, 2048), 0u);
}

}  // namespace
