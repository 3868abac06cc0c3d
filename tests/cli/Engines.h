// Engines: the real tools the README's recipes run on, started on this
// machine for one test and ended with it (through Services).
//
// SshLoopback is sshd on 127.0.0.1, with its own configuration, host key and
// authorized key, for the user running the test; the host names it is given
// all reach it. SlurmNode is a one-node Slurm cluster: munged, slurmctld and
// slurmd with their configuration, key, state and logs in a folder of their
// own. Start returns an empty string when the engine is ready, otherwise
// why it cannot run here (missing packages, not root), for GTEST_SKIP.
#ifndef PELORIN_TESTS_ENGINES_H
#define PELORIN_TESTS_ENGINES_H

#include "Services.h"
#include "TestSupport.h"

#include <string>
#include <vector>

class SshLoopback {
public:
    // Keys and configuration go to folder (an existing folder).
    SshLoopback(Services &services, std::string folder);

    // Starts sshd. Each of hosts becomes a name for it in the client's
    // configuration; sessionEnv ("NAME=value") is set in every session, as
    // a host's administrator sets PATH. The services' tag is added.
    std::string Start(const std::vector<std::string> &hosts, std::vector<std::string> sessionEnv);
    // The ssh command that reaches the hosts ("ssh -F CONFIG").
    std::string ClientCommand() const;

private:
    Services &m_services;
    std::string m_folder;
};

class SlurmNode {
public:
    explicit SlurmNode(Services &services);
    // Stops the daemons before their folder goes.
    ~SlurmNode();

    // Starts the cluster with one node of cpus CPUs (whatever the hardware
    // has) and waits until the node takes jobs.
    std::string Start(int cpus);
    // "SLURM_CONF=..." for Slurm's commands.
    std::string Environment() const;
    // Submits sbatchArguments (the script last) from dir with env
    // ("NAME=value ..." for the shell) and waits until every task of the job
    // has ended. Returns the highest exit status of its tasks (128 + the
    // signal for a task killed by one), -1 when the job could not be
    // submitted or did not end in time; *pLog gets what sbatch and the tasks
    // printed (their slurm-*.out files in dir).
    int Run(const std::string &dir, const std::string &sbatchArguments, const std::string &env,
            std::string *pLog);

private:
    Services &m_services;
    // munged wants every folder above its socket open to all, which a test's
    // own temporary folder is not.
    support::TempDir m_dir;
};

#endif
