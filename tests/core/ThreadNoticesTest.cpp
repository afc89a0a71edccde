// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/ThreadNotices.h"

// The lines that calls leave reach the thread that made the call, from the owner that kept them:
// a proof never takes the line of a call that another thread made, or that another backend kept.
namespace {

using Lines = std::vector<std::string>;

TEST(ThreadNotices, EachThreadTakesItsOwnLinesOfEachOwner) {
  platform::ThreadNotices first;
  platform::ThreadNotices second;
  first.Add("a\n");
  second.Add("b\n");
  Lines elsewhere;
  std::thread([&] {
    first.Add(Lines{"c\n", "d\n"});
    elsewhere = first.Take();
  }).join();
  EXPECT_EQ(elsewhere, (Lines{"c\n", "d\n"}));
  EXPECT_EQ(first.Take(), Lines{"a\n"});
  EXPECT_EQ(first.Take(), Lines{});
  EXPECT_EQ(second.Take(), Lines{"b\n"});
}

// A backend that goes while this thread still holds lines it kept (its destructor ran on another
// thread), and a new one made in the very place it held: the new one hands none of them out.
TEST(ThreadNotices, AnOwnerMadeWhereAnotherWasSeesNoneOfItsLines) {
  alignas(platform::ThreadNotices) unsigned char place[sizeof(platform::ThreadNotices)];
  auto* gone = new (place) platform::ThreadNotices();
  gone->Add("left by a call that this thread never took\n");
  std::thread([&] { gone->~ThreadNotices(); }).join();
  auto* next = new (place) platform::ThreadNotices();
  EXPECT_EQ(next->Take(), Lines{});
  next->~ThreadNotices();
}

// ERROR.log says a server's refusal once, in the first words that the log meets for it (the
// guest's, before a prompt asks for a password that is refused again), and every other line once.
TEST(ThreadNotices, AServersRefusalsAreOneLineForTheLog) {
  const std::string guest = platform::RefusalNotice("FILES", "");
  const std::string ticket = platform::RefusalNotice("files", "there is no Kerberos ticket");
  const std::string other = platform::RefusalNotice("OTHER", "");
  EXPECT_EQ(guest,
            "\\\\FILES refused the guest, and neither the desktop keyring nor the user gave a password "
            "that it accepts\n");
  EXPECT_EQ(ticket, "\\\\files refused the connection: there is no Kerberos ticket\n");
  EXPECT_EQ(platform::NoticeSubject(guest), platform::NoticeSubject(ticket));
  EXPECT_NE(platform::NoticeSubject(guest), platform::NoticeSubject(other));
  const std::string keyring = "The desktop keyring cannot be reached (no session bus): shares ...\n";
  EXPECT_EQ(platform::NoticeSubject(keyring), keyring);
  const std::string odd = "\\\\S refused nothing in particular\n";
  EXPECT_EQ(platform::NoticeSubject(odd), odd);
}

// A server's refusals of saved passwords are one line too, whichever account each was for, and
// not the same line as its refusal of the guest.
TEST(ThreadNotices, AServersRefusalsOfSavedPasswordsAreOneLineForTheLog) {
  const auto saved = [](const std::string& server, const std::string& user) {
    return "\\\\" + server + " refused the password that the desktop keyring holds for " + user +
           ": it is not offered to the server again\n";
  };
  EXPECT_EQ(platform::NoticeSubject(saved("FILES", "alice")), platform::NoticeSubject(saved("files", "bob")));
  EXPECT_NE(platform::NoticeSubject(saved("files", "alice")), platform::NoticeSubject(saved("other", "alice")));
  EXPECT_NE(platform::NoticeSubject(saved("files", "alice")),
            platform::NoticeSubject(platform::RefusalNotice("files", "")));
}

}  // namespace

namespace {

// Calls that leave lines faster than the thread hands them to the log (a helper answering every
// call of a long walk with lines of its own) hold the thread's memory within a bound that is
// still above all that the log writes in a run.
TEST(ThreadNotices, WhatWaitsForTheLogIsBounded) {
  platform::ThreadNotices notices;
  for (int round = 0; round < 3; ++round)
    for (int server = 0; server < 100000; ++server) notices.Add("\\\\S" + std::to_string(server) + " said so\n");
  const Lines taken = notices.Take();
  ASSERT_FALSE(taken.empty());
  EXPECT_LT(taken.size(), 100000u);
  EXPECT_GT(taken.size(), 1024u) << "fewer lines wait than the log writes in a run";
  EXPECT_EQ(taken.front(), "\\\\S0 said so\n");
  EXPECT_EQ(taken[1], "\\\\S1 said so\n");
  notices.Add("\\\\OTHER said so\n");
  EXPECT_EQ(notices.Take(), Lines{"\\\\OTHER said so\n"}) << "a take makes room again";
}

}  // namespace
