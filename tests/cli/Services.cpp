/*
 * Starts helper daemons for a test, watches them and ends them together with whatever they
 * started. Start spawns a daemon in its own session with a tag in its environment and records its
 * pid by name; Running and WaitUntil consult that record, and StopAll reads /proc to find the
 * processes to signal. A recorded pid turns to -1 once the daemon is collected, so that number is
 * not waited for again. The free functions at the end help a test choose a port, probe it and run
 * shell commands.
 */
#include "Services.h"

#include "TestSupport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <set>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX has the program declare this variable itself.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The processes this test's daemons are or started: those in a daemon's
// session, those below one, and those whose environment holds the entry tag
// exactly (a process that left both: slurmstepd, a job's tasks). sshd
// writes its title over its environment, so the tag alone would miss it. A
// process that has ended but not been collected shows an empty environment
// and no children, and is left alone.
std::vector<pid_t> OwnProcesses(const std::string &tag, const std::set<pid_t> &daemons)
{
    // A snapshot of parent and session for the processes read, needed because descent can only be
    // followed once the whole list is known.
    struct Process {
        pid_t parent, session;
    };
    std::map<pid_t, Process> all;
    std::set<pid_t> own;
    const pid_t self = getpid();
    for (const std::string &name : support::ListDir("/proc")) {
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        // Past the name in parentheses: state, parent, group, session.
        const std::string stat = support::ReadFile("/proc/" + name + "/stat");
        // The last parenthesis counts, since a process name may itself hold spaces and
        // parentheses: in "12 (a) b) S 1 12 12" the scan starts at " S" and gives parent 1 and
        // session 12.
        const size_t close = stat.rfind(')');
        char state = 0;
        long parent = 0, group = 0, session = 0;
        if (pid == self || close == std::string::npos ||
            std::sscanf(stat.c_str() + close + 1, " %c %ld %ld %ld", &state, &parent, &group, &session) != 4 ||
            state == 'Z')
            continue;
        all[pid] = {static_cast<pid_t>(parent), static_cast<pid_t>(session)};
        // Entries in environ end with a zero byte. With one put in front, the first entry matches
        // like the others, and the zero on both sides makes the match exact: a tag ending in
        // /tmp/a does not match one ending in /tmp/ab.
        const std::string environment = '\0' + support::ReadFile("/proc/" + name + "/environ");
        if (daemons.count(pid) || daemons.count(static_cast<pid_t>(session)) ||
            environment.find('\0' + tag + '\0') != std::string::npos)
            own.insert(pid);
    }
    // Repeats until a pass adds nothing. The map runs in pid order, so a child with a lower pid
    // than its parent, say 50 under 900, is passed over before 900 is added and is caught on the
    // next pass.
    for (bool bGrew = true; bGrew;) {
        bGrew = false;
        for (const auto &process : all)
            if (!own.count(process.first) && own.count(process.second.parent))
                bGrew = own.insert(process.first).second;
    }
    return std::vector<pid_t>(own.begin(), own.end());
}

} // namespace

// The tag is built from m_logDir, not from the parameter, which has been moved from by then; this
// relies on m_logDir being declared before m_tag.
Services::Services(std::string logDir)
    : m_logDir(std::move(logDir)), m_tag("PELORIN_TEST_SERVICES=" + m_logDir)
{
}

Services::~Services()
{
    StopAll();
}

// argv must not be empty. A name is recorded only when the spawn succeeds, so after a failed first
// start Running(name) is false.
bool Services::Start(const std::string &name, const std::vector<std::string> &argv,
                     const std::vector<std::string> &env)
{
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    // The list must be complete before pointers into its strings are taken below, as a later
    // push_back could move them.
    std::vector<std::string> added = env;
    added.push_back(m_tag);
    std::vector<char *> environment;
    for (char **entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    for (std::string &entry : added)
        environment.push_back(&entry[0]);
    environment.push_back(nullptr);

    const std::string log = m_logDir + "/" + name + ".log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Must follow the opening of 1: both streams then share one open log, and their output keeps
    // its order.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // A session of its own: the terminal's Ctrl-C and ctest's process group
    // do not reach it; StopAll does.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, args.data(), environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    m_pids[name] = pid;
    return true;
}

bool Services::Running(const std::string &name)
{
    const auto found = m_pids.find(name);
    if (found == m_pids.end() || found->second < 0)
        return false;
    int status = 0;
    // Zero means the child is still running. Any other result has collected it or found nothing to
    // collect, so the pid is dropped, as the system may give it to another process.
    if (waitpid(found->second, &status, WNOHANG) == 0)
        return true;
    found->second = -1;
    return false;
}

bool Services::WaitUntil(const std::string &name, const std::function<bool()> &bReady, double timeoutSeconds)
{
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(timeoutSeconds));
    for (;;) {
        // Asked before the daemon and the clock are checked, so the condition is tested at least
        // once, even with a time-out of 0.
        if (bReady())
            return true;
        if (!Running(name) || Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string Services::Log(const std::string &name) const
{
    return support::ReadFile(m_logDir + "/" + name + ".log");
}

std::string Services::Logs() const
{
    std::string text;
    // Ended daemons are included too, because their names stay in the map.
    for (const auto &started : m_pids)
        text += "--- " + started.first + ".log\n" + Log(started.first);
    return text;
}

void Services::StopAll()
{
    // Taken before the loop sets pids to -1: a collected daemon's pid still identifies its
    // session, where children may live on.
    std::set<pid_t> daemons;
    for (const auto &started : m_pids)
        if (started.second > 0)
            daemons.insert(started.second);
    const Clock::time_point start = Clock::now();
    for (;;) {
        for (auto &started : m_pids) {
            int status = 0;
            if (started.second > 0 && waitpid(started.second, &status, WNOHANG) != 0)
                started.second = -1;
        }
        // Scanned afresh on each pass, so processes started during the shutdown are found too.
        // Waiting ends after 30 seconds even if some remain.
        const std::vector<pid_t> own = OwnProcesses(m_tag, daemons);
        if (own.empty() || Clock::now() - start > std::chrono::seconds(30))
            break;
        // A few seconds to stop cleanly (slurmd ends its job steps), then
        // no more asking.
        const bool bKill = Clock::now() - start > std::chrono::seconds(5);
        for (const pid_t pid : own)
            kill(pid, bKill ? SIGKILL : SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (auto &started : m_pids)
        started.second = -1;
}

int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    // Binding to port 0 lets the system choose; getsockname then tells which port it was. Closing
    // the socket gives the port up, so it is not reserved for the caller.
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

bool Accepts(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const sockaddr_in address = Loopback(port);
    const bool bConnected = connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return bConnected;
}

int RunShell(const std::string &command, std::string *pOutput)
{
    pOutput->clear();
    // The exec redirects the shell itself, so the redirection covers each part of a command such
    // as "a; b", not just the first.
    FILE *pipe = popen(("exec 2>&1 </dev/null; " + command).c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    size_t got;
    // Reads to the end before pclose, so a command with much output is not stuck on a full pipe.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        pOutput->append(buffer, got);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellQuoted(const std::string &text)
{
    std::string quoted = "'";
    // A single quote cannot appear inside single quotes, so the quoting is closed, an escaped
    // quote added and the quoting opened again: it's becomes 'it'\''s'. Empty text gives '', still
    // one argument.
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
