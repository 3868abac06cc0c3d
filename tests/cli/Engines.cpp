#include "Engines.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

bool IsProgram(const std::string &path)
{
    return access(path.c_str(), X_OK) == 0;
}

// Asks the shell itself: command -v exits non-zero when it cannot find the name. The name goes in
// unquoted, so only plain command names may be passed.
bool OnPath(const std::string &program)
{
    std::string ignored;
    return RunShell("command -v " + program, &ignored) == 0;
}

// Looks up the effective user, not a variable such as USER. A user id without a passwd entry gives
// an empty name, which SshLoopback::Start turns into a refusal.
std::string UserName()
{
    const passwd *pEntry = getpwuid(geteuid());
    return pEntry ? pEntry->pw_name : std::string();
}

std::string HostName()
{
    char name[256] = {};
    // One byte less than the array is offered, so the zero from the initialiser still ends a name
    // that was cut short.
    gethostname(name, sizeof name - 1);
    const std::string full = name;
    // Keeps the short name: "node7.lab" gives "node7". Without a dot, find returns npos and substr
    // keeps the whole name.
    return full.substr(0, full.find('.'));
}

} // namespace

SshLoopback::SshLoopback(Services &services, std::string folder) : m_services(services), m_folder(std::move(folder))
{
}

// hosts must hold at least one name, because the trial login at the end uses the first. All names
// share one Host block, so that login stands for the others too.
std::string SshLoopback::Start(const std::vector<std::string> &hosts, std::vector<std::string> sessionEnv)
{
    if (!IsProgram("/usr/sbin/sshd") || !OnPath("ssh") || !OnPath("ssh-keygen"))
        return "sshd or ssh is missing (packages openssh-server, openssh-client)";
    const std::string user = UserName();
    if (user.empty())
        return "the user running the test has no name to log in with";
    // sshd started by root insists on its privilege separation folder,
    // which the package's service makes when it starts.
    if (geteuid() == 0)
        mkdir("/run/sshd", 0755);

    // ssh-keygen asks before it overwrites a key, so the folder should hold none of these names
    // yet. The empty passphrase lets the client log in without a prompt.
    const std::string hostKey = m_folder + "/host_key";
    const std::string userKey = m_folder + "/user_key";
    std::string log;
    if (RunShell("ssh-keygen -q -t ed25519 -N '' -f " + ShellQuoted(hostKey) + " && ssh-keygen -q -t ed25519 -N '' -f " +
                     ShellQuoted(userKey),
                 &log) != 0)
        return "ssh-keygen failed: " + log;
    support::WriteFile(m_folder + "/authorized_keys", support::ReadFile(userKey + ".pub"));

    // The port is settled before any configuration is written, because sshd_config, known_hosts
    // and ssh_config must all carry the same number.
    const int port = FreePort();
    if (port == 0)
        return "no free port on 127.0.0.1";
    sessionEnv.push_back(m_services.Tag());
    // All entries go on a single SetEnv line, each in double quotes so that a value may hold
    // spaces: A=1 and B=x y become SetEnv "A=1" "B=x y". An entry must not contain a double quote
    // itself.
    std::string setEnv = "SetEnv";
    for (const std::string &entry : sessionEnv)
        setEnv += " \"" + entry + "\"";
    // StrictModes would refuse keys below /tmp, which everyone may write.
    support::WriteFile(m_folder + "/sshd_config", "Port " + std::to_string(port) +
                                                      "\n"
                                                      "ListenAddress 127.0.0.1\n"
                                                      "HostKey " + hostKey + "\n"
                                                      "PidFile none\n"
                                                      "AuthorizedKeysFile " + m_folder + "/authorized_keys\n"
                                                      "AuthenticationMethods publickey\n"
                                                      "PermitRootLogin prohibit-password\n"
                                                      "StrictModes no\n"
                                                      "UsePAM no\n"
                                                      "AllowUsers " + user + "\n" + setEnv + "\n");
    // ssh looks up a host on a port other than 22 as "[address]:port". The entry has to match,
    // since StrictHostKeyChecking refuses an unknown key instead of asking.
    support::WriteFile(m_folder + "/known_hosts",
                       "[127.0.0.1]:" + std::to_string(port) + " " + support::ReadFile(hostKey + ".pub"));
    std::string names;
    for (const std::string &host : hosts)
        names += " " + host;
    // BatchMode makes ssh fail where it would otherwise wait for a password, and IdentitiesOnly
    // keeps it from offering keys held by an agent. The hosts "a" and "b" give the line "Host a
    // b".
    support::WriteFile(m_folder + "/ssh_config", "Host" + names +
                                                     "\n"
                                                     "  HostName 127.0.0.1\n"
                                                     "  Port " + std::to_string(port) + "\n"
                                                     "  User " + user + "\n"
                                                     "  IdentityFile " + userKey + "\n"
                                                     "  IdentitiesOnly yes\n"
                                                     "  UserKnownHostsFile " + m_folder + "/known_hosts\n"
                                                     "  StrictHostKeyChecking yes\n"
                                                     "  BatchMode yes\n"
                                                     "  LogLevel ERROR\n");

    // -D keeps sshd in the foreground, so the process started here is the daemon itself; -e sends
    // its messages to standard error instead of the system log.
    if (!m_services.Start("sshd", {"/usr/sbin/sshd", "-D", "-e", "-f", m_folder + "/sshd_config"}))
        return "sshd could not be started";
    if (!m_services.WaitUntil("sshd", [port] { return Accepts(port); }, 20))
        return "sshd did not start listening:\n" + m_services.Log("sshd");
    // A user whose shell refuses logins (nobody's nologin) cannot run
    // commands through it.
    if (RunShell(ClientCommand() + " " + hosts.front() + " true", &log) != 0)
        return "no login over ssh as " + user + ": " + log + m_services.Log("sshd");
    return std::string();
}

std::string SshLoopback::ClientCommand() const
{
    return "ssh -F " + m_folder + "/ssh_config";
}

SlurmNode::SlurmNode(Services &services) : m_services(services)
{
}

SlurmNode::~SlurmNode()
{
    // A destructor's body runs before the members are destroyed, so m_dir still exists here. The
    // Services object is held by reference and must outlive this one.
    m_services.StopAll();
}

std::string SlurmNode::Start(int cpus)
{
    for (const char *daemon : {"/usr/sbin/munged", "/usr/sbin/slurmctld", "/usr/sbin/slurmd"})
        if (!IsProgram(daemon))
            return std::string(daemon) + " is missing (packages munge, slurmctld, slurmd)";
    for (const char *command : {"sbatch", "squeue", "scontrol", "sinfo"})
        if (!OnPath(command))
            return std::string(command) + " is missing (package slurm-client)";
    // slurmd starts each job as its owner, which only root can.
    if (geteuid() != 0)
        return "slurmd must run as root";

    const std::string dir = m_dir.Path();
    // Mode 0711 lets other users pass through to the socket without listing the folder, while
    // state and spool stay open to their owner alone.
    chmod(dir.c_str(), 0711);
    for (const char *folder : {"/state", "/spool"})
        mkdir((dir + folder).c_str(), 0700);
    const std::string key = dir + "/munge.key";
    std::string log;
    // munged refuses a key that others can read, hence the chmod before it starts.
    if (RunShell("head -c 1024 /dev/urandom > " + ShellQuoted(key) + " && chmod 400 " + ShellQuoted(key), &log) != 0)
        return "no munge key: " + log;
    const std::string socket = dir + "/munge.socket";
    // The socket's appearance is the sign that munged is ready. It must come first, because both
    // Slurm daemons authenticate through that socket.
    if (!m_services.Start("munged", {"/usr/sbin/munged", "--foreground", "--socket=" + socket, "--key-file=" + key,
                                     "--pid-file=" + dir + "/munged.pid", "--log-file=" + dir + "/munged.log",
                                     "--seed-file=" + dir + "/munged.seed"}) ||
        !m_services.WaitUntil("munged", [socket] { return support::FileExists(socket); }, 20))
        return "munged did not start:\n" + m_services.Log("munged");

    const int controllerPort = FreePort();
    int nodePort = FreePort();
    // Nothing listens on the first port yet, so the second call may return the same number; draw
    // again until the two differ.
    while (nodePort == controllerPort)
        nodePort = FreePort();
    if (controllerPort == 0 || nodePort == 0)
        return "no free port on 127.0.0.1";
    // slurmctld takes the controller's part only on the host it names.
    // config_overrides gives the node the CPUs written here, not the
    // hardware's; the plugins chosen need no cgroups, accounting or MPI.
    support::WriteFile(dir + "/slurm.conf",
                       "ClusterName=pelorin\n"
                       "SlurmctldHost=" + HostName() + "(127.0.0.1)\n"
                       "SlurmctldPort=" + std::to_string(controllerPort) + "\n"
                       "SlurmdPort=" + std::to_string(nodePort) + "\n"
                       "SlurmUser=root\n"
                       "SlurmdUser=root\n"
                       "AuthType=auth/munge\n"
                       "CredType=cred/munge\n"
                       "AuthInfo=socket=" + socket + "\n"
                       "StateSaveLocation=" + dir + "/state\n"
                       "SlurmdSpoolDir=" + dir + "/spool\n"
                       "SlurmctldPidFile=" + dir + "/slurmctld.pid\n"
                       "SlurmdPidFile=" + dir + "/slurmd.pid\n"
                       "SlurmctldLogFile=" + dir + "/slurmctld.log\n"
                       "SlurmdLogFile=" + dir + "/slurmd.log\n"
                       "ProctrackType=proctrack/linuxproc\n"
                       "TaskPlugin=task/none\n"
                       "JobAcctGatherType=jobacct_gather/none\n"
                       "AccountingStorageType=accounting_storage/none\n"
                       "JobCompType=jobcomp/none\n"
                       "MpiDefault=none\n"
                       "SelectType=select/cons_tres\n"
                       "SelectTypeParameters=CR_CPU\n"
                       "SlurmdParameters=config_overrides\n"
                       "ReturnToService=2\n"
                       "NodeName=pelorin1 NodeAddr=127.0.0.1 CPUs=" + std::to_string(cpus) + " State=UNKNOWN\n"
                       "PartitionName=batch Nodes=pelorin1 Default=YES MaxTime=INFINITE State=UP\n");

    const std::vector<std::string> env = {Environment()};
    // The name after -N must equal NodeName in slurm.conf, as the machine's own host name is a
    // different one. SLURM_CONF leads both daemons to that file.
    if (!m_services.Start("slurmctld", {"/usr/sbin/slurmctld", "-D", "-i"}, env) ||
        !m_services.Start("slurmd", {"/usr/sbin/slurmd", "-D", "-N", "pelorin1"}, env))
        return "slurmctld or slurmd could not be started";
    // Without a header and with one node, the whole output is the compact state. Only "idle" will
    // do: "idle*" means that the node does not respond.
    const std::string sinfo = Environment() + " sinfo -h -N -o %t";
    const bool bIdle = m_services.WaitUntil(
        "slurmd",
        [&] {
            std::string state;
            // The wait is made under slurmd's name, so the controller is checked here as well.
            return m_services.Running("slurmctld") && RunShell(sinfo, &state) == 0 && state == "idle\n";
        },
        60);
    if (!bIdle)
        return "the Slurm node did not become idle:\n" + m_services.Logs();
    return std::string();
}

std::string SlurmNode::Environment() const
{
    return "SLURM_CONF=" + m_dir.Path() + "/slurm.conf";
}

int SlurmNode::Run(const std::string &dir, const std::string &sbatchArguments, const std::string &env,
                   std::string *pLog)
{
    const std::string slurm = Environment() + " ";
    std::string submitted;
    // env and sbatchArguments go in unquoted so that the shell splits them into words; the caller
    // quotes whatever needs it. Only dir is quoted here.
    const int status = RunShell("cd " + ShellQuoted(dir) + " && env " + slurm + m_services.Tag() + " " + env +
                                    " sbatch --parsable " + sbatchArguments,
                                &submitted);
    *pLog = submitted;
    // --parsable prints the job id, followed by a semicolon and the cluster's name where there is
    // one: "57;c\n" gives "57". Anything but digits counts as a failed submission, and the text is
    // already in *pLog.
    const std::string id = submitted.substr(0, submitted.find_first_of(";\n"));
    if (status != 0 || id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
        return -1;

    // Polled rather than sbatch --wait, which looks only every few seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    // Any text means "still queued", so the placeholder makes the loop ask at least once.
    std::string queued = "?";
    while (!queued.empty() && std::chrono::steady_clock::now() < end) {
        // A failed squeue may print nothing, which would look like a finished job; the placeholder
        // keeps the loop going.
        if (RunShell(slurm + "squeue -h -o %i -j " + id, &queued) != 0)
            queued = "?";
        if (!queued.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::string ignored;
    if (!queued.empty()) {
        // Cancelled so that a stuck job does not go on holding the node's CPUs.
        RunShell(slurm + "scancel " + id, &ignored);
        *pLog += "the job did not end in time\n";
        return -1;
    }

    // These are the output files of array tasks, such as slurm-57_1.out. The underscore in the
    // prefix keeps job 5 from picking up the files of job 57.
    for (const std::string &name : support::ListDir(dir))
        if (name.rfind("slurm-" + id + "_", 0) == 0)
            *pLog += "--- " + name + "\n" + support::ReadFile(dir + "/" + name);
    // Finished jobs stay known to the controller for minutes (MinJobAge).
    std::string jobs;
    if (RunShell(slurm + "scontrol -o show job " + id, &jobs) != 0)
        return -1;
    int highest = -1;
    // The leading space keeps DerivedExitCode= from matching, and 10 is the length of "
    // ExitCode=". An array job has one record for each task, so the search goes on after every
    // hit.
    for (size_t at = jobs.find(" ExitCode="); at != std::string::npos; at = jobs.find(" ExitCode=", at + 1)) {
        const char *code = jobs.c_str() + at + 10;
        char *colon = nullptr;
        const long exitStatus = std::strtol(code, &colon, 10);
        // The field reads STATUS:SIGNAL. "3:0" gives 3 and "0:9" gives 128 + 9 = 137; with both
        // among the tasks the result is 137.
        const long signal = *colon == ':' ? std::strtol(colon + 1, nullptr, 10) : 0;
        highest = std::max(highest, static_cast<int>(signal != 0 ? 128 + signal : exitStatus));
    }
    // No exit code was found, so the result stays -1 and the raw records go to the log to show
    // why.
    if (highest < 0)
        *pLog += jobs;
    return highest;
}
