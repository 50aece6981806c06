#!/usr/bin/python
# -*- coding: utf-8 -*-
# One holiday or exception list of an AMS, present with its dates or absent.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
module: tarnwick_list
short_description: One holiday or exception list of an AMS
description:
  - Makes a holiday or exception list hold exactly the dates given, creating it when the AMS has none of
    that name (letter case aside), or deletes it.
  - Idempotent; check mode and C(--diff) are supported.
version_added: 4.7.0
author: Veltria
extends_documentation_fragment:
  - veltria.tarnwick.connection
options:
  name:
    description: The list's name (1 to 128 bytes).
    type: str
    required: true
  kind:
    description: A holiday list (rules of schedules skip its days) or an exception list (rules act on its days).
    type: str
    choices: [holiday, exception]
    default: holiday
  dates:
    description:
      - The list's dates, each C(YYYY-MM-DD) or a mapping of C(date) and C(description).
      - A missing description stands for the date itself. Required when C(state=present).
    type: list
    elements: raw
  state:
    description: Whether the list exists.
    type: str
    choices: [present, absent]
    default: present
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
'''

EXAMPLES = r'''
- name: Public holidays
  veltria.tarnwick.tarnwick_list:
    server: "{{ ams_server }}"
    user: admin
    password: "{{ ams_password }}"
    name: Jours fériés
    dates:
      - {date: "2027-01-01", description: "Jour de l'An"}
      - "2027-05-01"

- name: No more shutdown list
  veltria.tarnwick.tarnwick_list:
    server: "{{ ams_server }}"
    user: admin
    password: "{{ ams_password }}"
    name: Arrêt annuel
    state: absent
'''

RETURN = r'''
changed:
  description: True when the list was (or in check mode would be) created, changed or deleted.
  returned: always
  type: bool
plan:
  description: The import plan of a check-mode run.
  returned: check mode, state present
  type: list
  elements: dict
deleted:
  description: The C(id) and C(name) of the list deleted.
  returned: state absent, when the list existed
  type: dict
'''

from ansible_collections.veltria.tarnwick.plugins.module_utils.tarnwick import object_module


def date_entry(index, value):
    if isinstance(value, str):
        return {'date': value}
    if isinstance(value, dict) and 'date' in value and set(value) <= {'date', 'description'}:
        entry = {'date': str(value['date'])}
        if value.get('description') is not None:
            entry['description'] = str(value['description'])
        return entry
    raise ValueError('dates[%d]: a date is YYYY-MM-DD or a mapping of date and description' % index)


def build_item(params):
    return {'name': params['name'], 'kind': params['kind'],
            'dates': [date_entry(i, d) for i, d in enumerate(params['dates'])]}


def main():
    object_module('lists', 'lists', dict(
        kind=dict(type='str', default='holiday', choices=['holiday', 'exception']),
        dates=dict(type='list', elements='raw'),
    ), build_item, required_if=[('state', 'present', ['dates'])])


if __name__ == '__main__':
    main()
