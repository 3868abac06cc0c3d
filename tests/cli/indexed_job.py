#!/usr/bin/env python3
"""Reads a Kubernetes Indexed Job from a YAML file as the cluster would.

    indexed_job.py JOB.yaml completions     the number of indexes
    indexed_job.py JOB.yaml script INDEX    a sh script that runs the pod of
                                            INDEX as its container would: the
                                            environment the cluster gives it
                                            (the index, the variables of env,
                                            resourceFieldRef values worked out
                                            from the container's resources),
                                            then its command and args
    indexed_job.py JOB.yaml action STATUS   what the pod failure policy does
                                            when the container exits with
                                            STATUS: the first matching rule's
                                            action, or Count (the pod counts
                                            against the back-off limit, and is
                                            started again while it allows)

Exits 2 with a message when the file is not valid YAML or not such a Job.
"""
import math
import shlex
import sys

import yaml

# Kubernetes quantities: decimal and binary suffixes.
SUFFIXES = {'m': 1e-3, 'k': 1e3, 'M': 1e6, 'G': 1e9, 'T': 1e12,
            'Ki': 2**10, 'Mi': 2**20, 'Gi': 2**30, 'Ti': 2**40}


def quantity(text):
    text = str(text)
    for suffix in sorted(SUFFIXES, key=len, reverse=True):
        if text.endswith(suffix):
            return float(text[:-len(suffix)]) * SUFFIXES[suffix]
    return float(text)


def fail(message):
    sys.stderr.write('indexed_job.py: %s\n' % message)
    sys.exit(2)


def load(path):
    with open(path, encoding='utf-8') as f:
        job = yaml.safe_load(f)
    if not isinstance(job, dict) or job.get('kind') != 'Job':
        fail('not a Job')
    if job['spec'].get('completionMode') != 'Indexed':
        fail('not an Indexed Job')
    containers = job['spec']['template']['spec']['containers']
    if len(containers) != 1:
        fail('expected one container')
    return job, containers[0]


def resource_value(container, reference):
    kind, _, name = reference['resource'].partition('.')
    value = quantity(container['resources'][kind][name])
    return str(math.ceil(value / quantity(reference.get('divisor', 1))))


def script(job, container, index):
    env = {'JOB_COMPLETION_INDEX': str(index)}
    for entry in container.get('env', []):
        if 'value' in entry:
            env[entry['name']] = str(entry['value'])
        else:
            env[entry['name']] = resource_value(container, entry['valueFrom']['resourceFieldRef'])
    lines = ['export %s=%s' % (name, shlex.quote(value)) for name, value in env.items()]
    lines.append('exec ' + shlex.join(container.get('command', []) + container.get('args', [])))
    return '\n'.join(lines) + '\n'


def action(job, container, status):
    for rule in job['spec'].get('podFailurePolicy', {}).get('rules', []):
        codes = rule.get('onExitCodes')
        if not codes or codes.get('containerName', container['name']) != container['name']:
            continue
        listed = status in codes['values']
        if listed == (codes['operator'] == 'In'):
            return rule['action']
    return 'Count'


def main():
    if len(sys.argv) < 3:
        fail('usage: indexed_job.py JOB.yaml completions | script INDEX | action STATUS')
    try:
        job, container = load(sys.argv[1])
    except (yaml.YAMLError, KeyError, TypeError) as error:
        fail('cannot read the Job: %s' % error)
    what = sys.argv[2]
    if what == 'completions':
        print(job['spec']['completions'])
    elif what == 'script':
        sys.stdout.write(script(job, container, int(sys.argv[3])))
    elif what == 'action':
        print(action(job, container, int(sys.argv[3])))
    else:
        fail('unknown question ' + what)


main()
