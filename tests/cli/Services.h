// Services: daemons a test starts (sshd, munged, slurmctld ...) and ends
// again, whatever happened in between.
//
// Each daemon runs in a session of its own with a tag in its environment
// that names the test's folder. Daemons pass their environment on to what
// they start, and the ones configured by the test put the tag into the
// sessions and jobs they make, so StopAll, called by the destructor too,
// can end every process carrying the tag: the daemons and whatever they
// left behind (a Slurm job step, an ssh session), and nothing else.
#ifndef PELORIN_TESTS_SERVICES_H
#define PELORIN_TESTS_SERVICES_H

#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

class Services {
public:
    // logDir: an existing folder that receives NAME.log for each daemon.
    explicit Services(std::string logDir);
    ~Services();
    Services(const Services &) = delete;
    Services &operator=(const Services &) = delete;

    // Starts argv (argv[0] an absolute path) with this process's environment,
    // the tag and env ("NAME=value" each) added, standard input /dev/null and
    // its output in Log(name). False when it cannot be started.
    bool Start(const std::string &name, const std::vector<std::string> &argv,
               const std::vector<std::string> &env = {});
    // True while the daemon started as name has not ended.
    bool Running(const std::string &name);
    // Waits until bReady() is true, asking every 50 ms; false when the
    // daemon name ends first or timeoutSeconds pass.
    bool WaitUntil(const std::string &name, const std::function<bool()> &bReady, double timeoutSeconds);
    // "PELORIN_TEST_SERVICES=<logDir>": the variable every daemon carries.
    const std::string &Tag() const { return m_tag; }
    // What the daemon wrote so far, and all the daemons' logs with headers,
    // for a failure message.
    std::string Log(const std::string &name) const;
    std::string Logs() const;
    // Ends every process carrying the tag (SIGTERM, then SIGKILL for those
    // still there after a few seconds) and collects the daemons.
    void StopAll();

private:
    std::string m_logDir;
    std::string m_tag;
    std::map<std::string, pid_t> m_pids;
};

// A TCP port on 127.0.0.1 that nothing is bound to at the moment; 0 when the
// system gives none.
int FreePort();

// True when something accepts connections on 127.0.0.1:port.
bool Accepts(int port);

// Runs command with /bin/sh; its standard output and error in *pOutput.
// Returns the exit status, -1 when it did not exit normally.
int RunShell(const std::string &command, std::string *pOutput);

// text in single quotes for the shell.
std::string ShellQuoted(const std::string &text);

#endif
