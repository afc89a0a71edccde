// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>

#include "harness/PrivateBus.h"
#include "support/TempDir.h"

// The harness itself: a bus that a test starts answers before Start returns, its children find
// it in their environment, and neither it nor any child outlives Stop.
namespace {

using namespace std::chrono_literals;

bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

smbtest::CommandResult AskBus(const std::string& address) {
  return smbtest::RunCommand({"dbus-send", "--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus",
                              "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"},
                             10s);
}

TEST(PrivateBusHarness, AnswersHandsItsAddressToChildrenAndStopsThemAll) {
  for (const smbtest::BusKind kind : {smbtest::BusKind::Session, smbtest::BusKind::System}) {
    const bool session = kind == smbtest::BusKind::Session;
    SCOPED_TRACE(session ? "session" : "system");
    TempDir directory;
    smbtest::PrivateBus bus(kind, directory.Path());
    std::string error;
    ASSERT_TRUE(bus.Start(error)) << error;
    const std::string address = bus.Address();
    EXPECT_EQ(AskBus(address).exitCode, 0);

    const std::string variable = session ? "DBUS_SESSION_BUS_ADDRESS" : "DBUS_SYSTEM_BUS_ADDRESS";
    const pid_t child =
        bus.StartChild({"/bin/sh", "-c", "echo \"$" + variable + "\"; exec sleep 60"}, {}, directory / "child.log");
    ASSERT_GT(child, 0);
    EXPECT_EQ(bus.AddressVariable(), variable + "=" + address);
    EXPECT_TRUE(smbtest::WaitUntil([&] { return ReadWholeFile(directory / "child.log") == address + "\n"; }, 10s))
        << ReadWholeFile(directory / "child.log");

    bus.Stop();
    EXPECT_TRUE(Gone(child));
    EXPECT_TRUE(bus.Address().empty());
    EXPECT_NE(AskBus(address).exitCode, 0);
  }
}

}  // namespace
