#!/usr/bin/python
# -*- coding: utf-8 -*-
# Brings an AMS to a bundle through tarnwick-cli import.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
module: tarnwick_bundle
short_description: Bring an AMS to a bundle of lists, schedules and rules
description:
  - Compares a bundle (the JSON written by C(tarnwick-cli export)) with the AMS and sends the creates and
    changes its plan holds, in dependency order, as C(tarnwick-cli import) does. Items are matched by name,
    letter case aside. An import never deletes.
  - A bundle the AMS already holds sends nothing and reports no change.
  - In check mode the plan is returned and nothing is sent. With C(--diff) each object created or changed is
    shown as it is on the AMS and as the bundle wants it.
  - The first refusal stops the run and fails the task; the result says what was applied, refused and not sent.
version_added: 4.7.0
author: Veltria
extends_documentation_fragment:
  - veltria.tarnwick.connection
options:
  src:
    description:
      - A bundle file on the host that runs the task.
      - Exactly one of C(src) and C(content) is given.
    type: path
  content:
    description:
      - The bundle itself, as a mapping or as JSON text.
    type: raw
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
'''

EXAMPLES = r'''
- name: Every site holds the integrator's bundle
  veltria.tarnwick.tarnwick_bundle:
    server: "{{ ams_server }}"
    user: admin
    password: "{{ ams_password }}"
    src: bundles/standard.json

- name: The same from a mapping of the playbook
  veltria.tarnwick.tarnwick_bundle:
    server: "{{ ams_server }}"
    user: admin
    password: "{{ ams_password }}"
    content:
      format: tarnwick-bundle
      version: 1
      lists:
        - name: Jours fériés
          kind: holiday
          dates:
            - {date: "2027-01-01", description: "Jour de l'An"}
'''

RETURN = r'''
changed:
  description: True only when something was sent (in check mode, when something would be).
  returned: always
  type: bool
plan:
  description: The plan of a check-mode run, one entry per item (and per missing server or camera).
  returned: check mode
  type: list
  elements: dict
  sample: [{"part": "lists", "name": "Jours fériés", "action": "create", "details": ""}]
requests:
  description: The requests a check-mode run would send, when tarnwick-cli lists them (credentials masked).
  returned: check mode, when listed
  type: list
  elements: dict
results:
  description: What the import did with each item of its plan (C(applied), C(refused), C(notSent), ...).
  returned: when not in check mode
  type: list
  elements: dict
applied:
  description: The names of the items applied.
  returned: when not in check mode
  type: list
  elements: str
refused:
  description: The names of the items the AMS refused.
  returned: failure
  type: list
  elements: str
not_sent:
  description: The names of the items not sent after the refusal.
  returned: failure
  type: list
  elements: str
outcome_unknown:
  description: A change was sent but its answer was lost, so whether it was applied is unknown.
  returned: failure, when so
  type: bool
'''

import json
import os

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.veltria.tarnwick.plugins.module_utils.tarnwick import (
    CONNECTION_ARGS, TarnwickCli, apply_bundle)


def main():
    parameters = dict(CONNECTION_ARGS)
    parameters.update(src=dict(type='path'), content=dict(type='raw'))
    module = AnsibleModule(argument_spec=parameters, supports_check_mode=True,
                           mutually_exclusive=[('src', 'content')], required_one_of=[('src', 'content')])
    cli = TarnwickCli(module)
    src, content = module.params['src'], module.params['content']
    path = None
    if src is not None:
        if not os.path.isfile(src):
            module.fail_json(msg='%s: no such bundle file' % src)
        # Absolute, so that a name beginning with a dash cannot read as an option.
        path = os.path.abspath(src)
        text = None
    elif isinstance(content, dict):
        text = None
        bundle = content
    else:
        text = str(content)
    if src is not None or text is not None:
        # The bundle read here only for the diff and the parts to export; the
        # CLI reads the file itself, checks it whole and names a bad member.
        try:
            if text is None:
                with open(src, 'rb') as f:
                    text = f.read().decode('utf-8')
            bundle = json.loads(text)
        except (ValueError, OSError) as e:
            module.fail_json(msg='%s: the bundle is not readable JSON: %s' % (src or 'content', e))
        if not isinstance(bundle, dict):
            module.fail_json(msg='%s: a bundle is a JSON object' % (src or 'content'))
    module.exit_json(**apply_bundle(module, cli, bundle, path=path))


if __name__ == '__main__':
    main()
