// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/DomainLab.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "harness/DomainFiles.h"
#include "harness/SambaFiles.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace smbtest {
namespace {

constexpr const char* kAdminPassword = "Lab-Admin-2027!";
constexpr const char* kReverseZone = "0.79.10.in-addr.arpa";
constexpr auto kDaemonStart = 30s;
// What goes into the saved state besides the Samba release that made it: a change of any of
// these makes a new one.
constexpr const char* kStateFormat = "tollvane-adlab 1";

std::atomic<int> labCounter{0};

// FNV-1a: a name for the saved state that stays the same from build to build.
uint64_t StableHash(const std::string& text) {
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char byte : text) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  return hash;
}

bool Succeeded(const CommandResult& result, const std::vector<std::string>& argv, std::string& error) {
  if (result.exitCode == 0) return true;
  std::string line;
  for (const std::string& word : argv) line += word + " ";
  error = line + (result.timedOut ? "ran past its bound: " : "failed: ") + result.output;
  return false;
}

std::string ProvisioningInputs() {
  const CommandResult version = RunCommand({"samba", "--version"}, 10s);
  return std::string(kStateFormat) + "\n" + version.output + DomainLab::kRealm + "\n" +
         DomainLab::kNetbiosDomain + "\n" + DomainLab::kDcAddress + "\n" + DomainLab::kMemberAddress +
         "\n" + DomainLab::kUser + "\n" + DomainLab::kPassword + "\n" + kAdminPassword + "\n";
}

}  // namespace

DomainLab::DomainLab()
    : prefix_("tva" + std::to_string(::getpid() % 100000) + std::to_string(labCounter.fetch_add(1) % 10)) {
  dcNamespace_ = prefix_ + "-dc";
  memberNamespace_ = prefix_ + "-fs";
  nasNamespace_ = prefix_ + "-nas";
  clientNamespace_ = prefix_ + "-cl";
}

DomainLab::~DomainLab() { Stop(); }

bool DomainLab::Available(std::string& reason) {
  if (!IsRoot()) {
    reason = "needs root for network namespaces and the domain's daemons";
    return false;
  }
  for (const char* path : {"/usr/sbin/samba", "/usr/bin/samba-tool", "/usr/sbin/smbd", "/usr/sbin/winbindd",
                           "/usr/bin/net", "/usr/bin/kinit", "/usr/sbin/ip", "/usr/bin/tar",
                           "/usr/share/samba/setup/ad-schema"}) {
    if (::access(path, F_OK) != 0) {
      reason = std::string(path) + " is not installed (scripts/deps installs it)";
      return false;
    }
  }
  return true;
}

std::string DomainLab::SavedStatePath() {
  char name[64];
  std::snprintf(name, sizeof name, "tollvane-adlab-%016llx.tar",
                static_cast<unsigned long long>(StableHash(ProvisioningInputs())));
  return (fs::temp_directory_path() / name).string();
}

std::string DomainLab::Krb5ConfigNaming(const std::string& defaultCache, const std::string& extra) const {
  const std::string path =
      directory_ / ("client/krb5-" + std::to_string(StableHash(defaultCache + "\n" + extra)) + ".conf");
  WriteWholeFile(path, LabKrb5Config(defaultCache, extra));
  return path;
}

NamespaceMounts DomainLab::ClientMounts() const {
  NamespaceMounts mounts;
  mounts.binds.emplace_back(directory_ / "resolv.conf", "/etc/resolv.conf");
  mounts.binds.emplace_back(directory_ / "client/hosts", "/etc/hosts");
  return mounts;
}

std::vector<std::string> DomainLab::ClientEnvironment() const {
  return {"HOME=" + ClientHome(), "KRB5_CONFIG=" + Krb5Config()};
}

// The DC's own smbd finds winbindd through /run/samba whatever its configuration says; each
// server's daemons share a directory of their own there.
NamespaceMounts DomainLab::DaemonMounts(const std::string& runSamba) const {
  NamespaceMounts mounts;
  mounts.privateRun = true;
  mounts.binds.emplace_back(runSamba, "/run/samba");
  mounts.binds.emplace_back(directory_ / "resolv.conf", "/etc/resolv.conf");
  return mounts;
}

std::string DomainLab::ShareDirectory(const std::string& share) const {
  if (share == "Files") return directory_ / "fs/shares/Files";
  if (share == "Local") return directory_ / "nas/shares/Local";
  return directory_ / ("dc/shares/" + share);
}

// The client's variables with the caller's in place of those of the same name.
std::vector<std::string> DomainLab::ClientEnvironmentWith(const std::vector<std::string>& environment) const {
  std::vector<std::string> variables;
  for (const std::string& own : ClientEnvironment()) {
    const std::string name = own.substr(0, own.find('=') + 1);
    bool replaced = false;
    for (const std::string& given : environment)
      if (given.compare(0, name.size(), name) == 0) replaced = true;
    if (!replaced) variables.push_back(own);
  }
  variables.insert(variables.end(), environment.begin(), environment.end());
  return variables;
}

CommandResult DomainLab::RunInClient(const std::vector<std::string>& argv, std::chrono::milliseconds bound,
                                     const std::vector<std::string>& environment,
                                     const std::string& standardInput) const {
  return RunInNamespace(clientNamespace_, ClientMounts(), argv, bound, ClientEnvironmentWith(environment),
                        standardInput);
}

bool DomainLab::RunInClient(const std::function<std::string()>& body, std::chrono::milliseconds bound,
                            std::string& output, const std::vector<std::string>& environment) const {
  return RunBodyInNamespace(clientNamespace_, ClientMounts(), body, bound, output, ClientEnvironmentWith(environment));
}

bool DomainLab::Kinit(const std::string& cache, std::string& error, const std::string& lifetime,
                      const std::vector<std::string>& environment) const {
  std::vector<std::string> argv = {"kinit"};
  if (!lifetime.empty()) argv.insert(argv.end(), {"-l", lifetime});
  argv.push_back(std::string(kUser) + "@" + kRealm);
  std::vector<std::string> variables = {"KRB5CCNAME=" + cache};
  variables.insert(variables.end(), environment.begin(), environment.end());
  return Succeeded(RunInClient(argv, 20s, variables, std::string(kPassword) + "\n"), argv, error);
}

bool DomainLab::AdminCommand(const std::vector<std::string>& argv, std::string& error) const {
  return Succeeded(RunInClient(argv, 60s, {"KRB5CCNAME=FILE:" + directory_ / "admin.cc"}), argv, error);
}

void DomainLab::WriteConfiguration() {
  const std::string dc = directory_ / "dc";
  const std::string member = directory_ / "fs";
  for (const std::string& base : {dc, member})
    for (const char* sub : {"log", "run", "run-samba", "ncalrpc", "cache", "lock", "state", "private"})
      fs::create_directories(base + "/" + sub);
  WriteWholeFile(directory_ / "resolv.conf", std::string("nameserver ") + kDcAddress + "\nsearch " + kDnsDomain + "\n");
  directory_.Write("client/krb5.conf", LabKrb5Config({}));
  directory_.Write("client/hosts", std::string("127.0.0.1 localhost\n") + kNasAddress + " " + kNasName + "\n");
  for (const char* sub : {"lock", "cache", "state", "private"}) directory_.MakeDirectory("client/home/" + std::string(sub));
  directory_.Write("client/home/.smb/smb.conf", ClientSambaConfiguration(ClientHome()));
  WriteWholeFile(dc + "/etc/smb.conf", DcConfiguration(dc));
  WriteWholeFile(member + "/smb.conf", MemberConfiguration(member));
  for (const std::string& share : {dc + "/shares/Kerb", dc + "/shares/Secure", member + "/shares/Files"}) {
    fs::create_directories(share + "/Suite/Client");
    WriteWholeFile(share + "/" + kMarker, "1");
  }
  fs::create_directories(dc + "/shares/dfs");
  std::error_code ignored;
  fs::create_symlink(std::string("msdfs:") + kDcName + "\\Kerb", dc + "/shares/dfs/todc", ignored);
  fs::create_symlink(std::string("msdfs:") + kMemberName + "\\Files", dc + "/shares/dfs/tofs", ignored);
  // Every domain user reads the shares; the lab's directory is walked down to them.
  for (const std::string& path : {directory_.Path(), dc, member, dc + "/shares", member + "/shares"})
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

bool DomainLab::StartDc(std::string& error) {
  const std::string dc = directory_ / "dc";
  samba_ = LaunchInNamespace(dcNamespace_, {"samba", "-F", "--debug-stdout", "-s", dc + "/etc/smb.conf"},
                             dc + "/log/samba.out", {"KRB5_CONFIG=" + Krb5Config()}, DaemonMounts(dc + "/run-samba"));
  // The KDC, the directory, DNS and the file server each listen once ready.
  const bool ready = samba_ > 0 && WaitUntil(
                                       [&] {
                                         if (!IsChildRunning(samba_)) return true;
                                         for (int port : {53, 88, 389, 445})
                                           if (!Listens(samba_, port)) return false;
                                         return true;
                                       },
                                       kDaemonStart);
  if (!ready || !IsChildRunning(samba_)) {
    error = "the DC did not start: " + ReadWholeFile(dc + "/log/samba.out");
    return false;
  }
  return true;
}

bool DomainLab::StartMember(std::string& error) {
  const std::string member = directory_ / "fs";
  std::vector<std::string> environment = NssWrapperEnvironment(member);
  environment.push_back("KRB5_CONFIG=" + Krb5Config());
  const NamespaceMounts mounts = DaemonMounts(member + "/run-samba");
  const std::string conf = member + "/smb.conf";
  winbindd_ = LaunchInNamespace(memberNamespace_,
                                {"winbindd", "-F", "--no-process-group", "--debug-stdout", "-s", conf},
                                member + "/log/winbindd.out", environment, mounts);
  smbd_ = LaunchInNamespace(memberNamespace_, {"smbd", "-F", "--no-process-group", "--debug-stdout", "-s", conf},
                            member + "/log/smbd.out", environment, mounts);
  const bool ready = winbindd_ > 0 && smbd_ > 0 &&
                     WaitUntil(
                         [&] {
                           if (!IsChildRunning(winbindd_) || !IsChildRunning(smbd_)) return true;
                           return Listens(smbd_, 445) && fs::exists(member + "/run-samba/winbindd/pipe");
                         },
                         kDaemonStart);
  if (!ready || !IsChildRunning(winbindd_) || !IsChildRunning(smbd_)) {
    error = "the member did not start: " + ReadWholeFile(member + "/log/winbindd.out") +
            ReadWholeFile(member + "/log/smbd.out");
    return false;
  }
  return true;
}

bool DomainLab::StartNas(std::string& error) {
  const std::string base = directory_ / "nas";
  for (const char* sub : {"run", "run-samba", "lock", "state", "cache", "private", "ncalrpc", "log", "bind-dns", "home"})
    fs::create_directories(base + "/" + sub);
  const std::string share = base + "/shares/Local";
  fs::create_directories(share + "/Suite/Client");
  WriteWholeFile(share + "/" + kMarker, "1");
  for (const std::string& path : {base, base + "/shares"})
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  WriteSambaAccounts(base);
  const std::string conf = base + "/smb.conf";
  WriteWholeFile(conf, std::string("[global]\n  netbios name = NAS\n  workgroup = OFFICE\n") +
                           "  server role = standalone server\n  interfaces = " + kNasAddress +
                           "/24\n  bind interfaces only = yes\n  smb ports = 445\n  disable netbios = yes\n" +
                           SambaGlobalsBelow(base) + ShareSection({"Local", ShareAccess::AliceOnly}, share));
  const std::vector<std::string> environment = NssWrapperEnvironment(base);
  const std::vector<std::string> passwd = {"smbpasswd", "-c", conf, "-s", "-a", kUser};
  if (!Succeeded(RunCommand(passwd, 15s, environment, std::string(kNasPassword) + "\n" + kNasPassword + "\n"), passwd,
                 error))
    return false;
  nasSmbd_ = LaunchInNamespace(nasNamespace_, {"smbd", "-F", "--no-process-group", "--debug-stdout", "-s", conf},
                               base + "/log/smbd.out", environment, DaemonMounts(base + "/run-samba"));
  const bool ready = nasSmbd_ > 0 && WaitUntil([&] { return !IsChildRunning(nasSmbd_) || Listens(nasSmbd_, 445); },
                                               kDaemonStart);
  if (!ready || !IsChildRunning(nasSmbd_)) {
    error = "the NAS did not start: " + ReadWholeFile(base + "/log/smbd.out");
    return false;
  }
  return true;
}

// Provisioning runs the DC once, for what only a running domain does: DNS records and the join.
bool DomainLab::Provision(const std::string& statePath, std::string& error) {
  const std::string dc = directory_ / "dc";
  const std::string member = directory_ / "fs";
  fs::create_directories(dc);
  // An empty configuration: without one, samba-tool merges the machine's smb.conf.
  WriteWholeFile(directory_ / "empty.conf", "");
  const std::vector<std::string> provision = {
      "samba-tool", "domain", "provision", "--configfile=" + directory_ / "empty.conf",
      "--server-role=dc", "--dns-backend=SAMBA_INTERNAL", std::string("--realm=") + kRealm,
      std::string("--domain=") + kNetbiosDomain, "--host-name=dc1", std::string("--host-ip=") + kDcAddress,
      "--use-rfc2307", "--targetdir=" + dc, std::string("--adminpass=") + kAdminPassword};
  if (!Succeeded(RunCommand(provision, 120s), provision, error)) return false;
  WriteConfiguration();
  const std::string dcConf = "--configfile=" + dc + "/etc/smb.conf";
  for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
           {"samba-tool", "user", "create", kUser, kPassword, dcConf},
           // Provisioned accounts expire after 42 days; the saved state lives longer.
           {"samba-tool", "user", "setexpiry", kUser, "--noexpiry", dcConf},
           {"samba-tool", "user", "setexpiry", "administrator", "--noexpiry", dcConf}})
    if (!Succeeded(RunCommand(argv, 60s), argv, error)) return false;
  if (!StartDc(error)) return false;

  // With NTLM off, the DNS and join tools authenticate with the administrator's ticket.
  const std::string adminCache = "FILE:" + directory_ / "admin.cc";
  const std::vector<std::string> kinit = {"kinit", std::string("administrator@") + kRealm};
  if (!Succeeded(RunInClient(kinit, 20s, {"KRB5CCNAME=" + adminCache}, std::string(kAdminPassword) + "\n"), kinit,
                 error))
    return false;
  const std::string useCache = "--use-krb5-ccache=" + directory_ / "admin.cc";
  const std::string emptyConf = "--configfile=" + directory_ / "empty.conf";
  // samba-tool dns SUBCOMMAND SERVER ARGUMENTS...
  auto dns = [&](const std::string& subcommand, std::vector<std::string> arguments) {
    std::vector<std::string> argv = {"samba-tool", "dns", subcommand, kDcName};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.insert(argv.end(), {useCache, emptyConf});
    return AdminCommand(argv, error);
  };
  // A reverse zone: GSSAPI clients of the directory canonicalise the server's name through it.
  if (!dns("zonecreate", {kReverseZone}) || !dns("add", {kReverseZone, "10", "PTR", kDcName}) ||
      !dns("add", {kDnsDomain, "fs1", "A", kMemberAddress}) || !dns("add", {kReverseZone, "11", "PTR", kMemberName}))
    return false;
  const std::string memberConf = "--configfile=" + member + "/smb.conf";
  // The join cannot update DNS itself (the namespace's host name is the machine's); the records
  // above stand in for it.
  for (std::vector<std::string> argv : std::vector<std::vector<std::string>>{{"net", "ads", "join"},
                                                                            {"net", "ads", "keytab", "create"}}) {
    argv.insert(argv.end(), {memberConf, "--use-kerberos=required", useCache});
    if (!Succeeded(RunInNamespace(memberNamespace_, ClientMounts(), argv, 60s,
                                  {"KRB5_CONFIG=" + Krb5Config(), "KRB5CCNAME=" + adminCache}),
                   argv, error))
      return false;
  }

  // alice's RID names her Unix id on the member.
  const CommandResult sid = RunCommand(
      {"ldbsearch", "-H", dc + "/private/sam.ldb", std::string("(sAMAccountName=") + kUser + ")", "objectSid"}, 30s);
  const size_t at = sid.output.find("objectSid: S-1-5-21-");
  const size_t dash = sid.output.find_first_of("\n", at);
  const size_t ridStart = at == std::string::npos ? std::string::npos : sid.output.rfind('-', dash);
  if (sid.exitCode != 0 || ridStart == std::string::npos) {
    error = "cannot read alice's SID: " + sid.output;
    return false;
  }
  WriteWholeFile(member + "/alice.rid", sid.output.substr(ridStart + 1, dash - ridStart - 1));
  StopDaemon(samba_, dc + "/etc/smb.conf");
  // The DC's smbd, winbindd and workers write its databases until they are gone.
  StopEverythingIn(dcNamespace_);

  // Written under another name first: a lab that stopped halfway leaves no state to restore.
  const std::string partial = statePath + ".part" + std::to_string(::getpid());
  const std::vector<std::string> tar = {"tar", "-C", directory_.Path(), "--exclude=./dc/log", "--exclude=./fs/log",
                                        "--exclude=./dc/run", "--exclude=./fs/run", "--exclude=./dc/run-samba",
                                        "--exclude=./fs/run-samba", "-cf", partial, "./dc", "./fs"};
  if (!Succeeded(RunCommand(tar, 120s), tar, error)) return false;
  std::error_code failed;
  fs::rename(partial, statePath, failed);
  if (failed) {
    error = "cannot keep the saved domain: " + failed.message();
    return false;
  }
  fs::remove_all(dc, failed);
  fs::remove_all(member, failed);
  return true;
}

bool DomainLab::Restore(const std::string& statePath, std::string& error) {
  const std::vector<std::string> tar = {"tar", "-C", directory_.Path(), "-xf", statePath};
  if (!Succeeded(RunCommand(tar, 120s), tar, error)) return false;
  WriteConfiguration();
  const std::string member = directory_ / "fs";
  WriteMemberAccounts(member, ReadWholeFile(member + "/alice.rid"));
  return true;
}

bool DomainLab::Start(std::string& error) {
  network_ = std::make_unique<BridgedNamespaces>(prefix_ + "br");
  if (!network_->MakeBridge(error) ||
      !network_->AddNamespace(clientNamespace_, prefix_ + "vc", kClientAddress, error) ||
      !network_->AddNamespace(dcNamespace_, prefix_ + "vd", kDcAddress, error) ||
      !network_->AddNamespace(memberNamespace_, prefix_ + "vf", kMemberAddress, error) ||
      !network_->AddNamespace(nasNamespace_, prefix_ + "vn", kNasAddress, error))
    return false;
  const std::string statePath = SavedStatePath();
  if (!fs::exists(statePath)) {
    if (!Provision(statePath, error)) return false;
  }
  return Restore(statePath, error) && StartDc(error) && StartMember(error) && StartNas(error);
}

bool DomainLab::StopDaemon(pid_t& pid, const std::string& conf) {
  if (pid <= 0) return true;
  // A PID names the lab's daemon only while its command line names the lab's configuration.
  if (CommandLineMentions(pid, conf)) StopProcess(pid, ProcessRelation::ChildGroupLeader, 5s);
  pid = -1;
  return true;
}

void DomainLab::Stop() {
  StopDaemon(nasSmbd_, directory_ / "nas/smb.conf");
  StopDaemon(smbd_, directory_ / "fs/smb.conf");
  StopDaemon(winbindd_, directory_ / "fs/smb.conf");
  StopDaemon(samba_, directory_ / "dc/etc/smb.conf");
  // The DC's own smbd and winbindd, their helpers, and whatever a test left in the client.
  if (network_) network_->Remove();
  network_.reset();
}

bool LockDomainLab(std::chrono::seconds bound, std::string& error) {
  static int held = -1;
  if (held >= 0) return true;
  const int handle = ::open("/tmp/tollvane-adlab.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (handle < 0) {
    error = std::string("cannot open /tmp/tollvane-adlab.lock: ") + std::strerror(errno);
    return false;
  }
  const bool locked = WaitUntil(
      [&] {
        if (::flock(handle, LOCK_EX | LOCK_NB) == 0) return true;
        std::this_thread::sleep_for(200ms);
        return false;
      },
      bound);
  if (!locked) {
    ::close(handle);
    error = "another domain lab held /tmp/tollvane-adlab.lock for longer than the bound";
    return false;
  }
  held = handle;
  return true;
}

}  // namespace smbtest
