#!/usr/bin/python
# -*- coding: utf-8 -*-
# What an AMS holds, and what its rule checker finds, for conditions and reports.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
module: tarnwick_info
short_description: Izo servers, rules, lists, schedules and the rule checker's findings of an AMS
description:
  - Reads an AMS through C(tarnwick-cli) and returns what it holds, in the CLI's JSON words, for C(when)
    conditions and reports. Sends no change.
  - The rule checker's findings come with their count per severity; findings of severity C(error) do not fail
    the task.
version_added: 4.7.0
author: Veltria
extends_documentation_fragment:
  - veltria.tarnwick.connection
options:
  gather:
    description: What to read.
    type: list
    elements: str
    choices: [servers, rules, lists, schedules, findings, status]
    default: [servers, rules, lists, schedules, findings]
attributes:
  check_mode:
    support: full
'''

EXAMPLES = r'''
- name: The rule checker's findings
  veltria.tarnwick.tarnwick_info:
    server: "{{ ams_server }}"
    user: admin
    password: "{{ ams_password }}"
    gather: [findings]
  register: ams

- name: Say which sites have errors
  ansible.builtin.debug:
    msg: "{{ ams.findings | selectattr('severity', 'equalto', 'error') | map(attribute='message') | list }}"
  when: ams.finding_counts.error > 0
'''

RETURN = r'''
servers:
  description: The Izo servers (C(id), C(name), C(hostname), C(port), C(username), C(deleted)).
  returned: when gathered
  type: list
  elements: dict
rules:
  description: The alarm suspension rules, as C(tarnwick-cli rules list) gives them.
  returned: when gathered
  type: list
  elements: dict
lists:
  description: The holiday and exception lists (C(id), C(name), C(kind), C(dateCount)).
  returned: when gathered
  type: list
  elements: dict
schedules:
  description: The weekly schedules (C(id), C(name), C(rangeCount)).
  returned: when gathered
  type: list
  elements: dict
findings:
  description: The rule checker's findings, errors first (C(severity), C(code), C(object), C(id), C(otherId), C(message)).
  returned: when gathered
  type: list
  elements: dict
finding_counts:
  description: The number of findings per severity.
  returned: when findings are gathered
  type: dict
  sample: {"error": 0, "warning": 2, "info": 1}
status:
  description: The AMS's time zone and each Izo server's reachability, camera count and time zone.
  returned: when gathered
  type: dict
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.veltria.tarnwick.plugins.module_utils.tarnwick import (
    CONNECTION_ARGS, EXIT_REFUSED, TarnwickCli)

# What is read, the command that reads it and the JSON type it prints.
READS = {
    'servers': (['servers', 'list'], list),
    'rules': (['rules', 'list'], list),
    'lists': (['lists', 'list'], list),
    'schedules': (['schedules', 'list'], list),
    'findings': (['check'], list),
    'status': (['status'], dict),
}


def main():
    parameters = dict(CONNECTION_ARGS)
    parameters['gather'] = dict(type='list', elements='str', choices=list(READS),
                          default=['servers', 'rules', 'lists', 'schedules', 'findings'])
    module = AnsibleModule(argument_spec=parameters, supports_check_mode=True)
    cli = TarnwickCli(module)
    result = dict(changed=False)
    for what in READS:
        if what not in module.params['gather']:
            continue
        words, kind = READS[what]
        # The checker exits 1 when a finding is an error: its findings are still the answer.
        value = cli.read_json(words, accept=(0, EXIT_REFUSED) if what == 'findings' else (0,))
        if not isinstance(value, kind):
            module.fail_json(msg='%s: tarnwick-cli %s printed %s' % (cli.server, ' '.join(words),
                                                                     'no array' if kind is list else 'no object'))
        result[what] = value
    if 'findings' in result:
        counts = dict(error=0, warning=0, info=0)
        for finding in result['findings']:
            severity = finding.get('severity') if isinstance(finding, dict) else None
            if severity in counts:
                counts[severity] += 1
        result['finding_counts'] = counts
    module.exit_json(**result)


if __name__ == '__main__':
    main()
