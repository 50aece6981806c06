#!/usr/bin/python
# -*- coding: utf-8 -*-
# One weekly suspension schedule of an AMS, present with its ranges or absent.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
module: tarnwick_schedule
short_description: One weekly alarm suspension schedule of an AMS
description:
  - Makes a weekly schedule hold exactly the ranges given, creating it when the AMS has none of that name
    (letter case aside), or deletes it. A schedule that a rule still uses cannot be deleted; the AMS refuses
    and the task fails with its reason.
  - Idempotent; check mode and C(--diff) are supported.
version_added: 4.7.0
author: Veltria
extends_documentation_fragment:
  - veltria.tarnwick.connection
options:
  name:
    description: The schedule's name.
    type: str
    required: true
  ranges:
    description:
      - The times of the week when alarms are suspended, one entry per day and range, as in a bundle.
        Ranges of one day may not overlap. Required when C(state=present).
    type: list
    elements: dict
    suboptions:
      day:
        description: The day, or C(holiday) for the days of the rule's holiday list.
        type: str
        required: true
        choices: [sunday, monday, tuesday, wednesday, thursday, friday, saturday, holiday]
      start:
        description: The first minute, C(HH:MM).
        type: str
        required: true
      end:
        description: The last minute, C(HH:MM), included (a whole day is C(00:00) to C(23:59)).
        type: str
        required: true
  state:
    description: Whether the schedule exists.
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
- name: Nights and weekends
  veltria.tarnwick.tarnwick_schedule:
    server: "{{ ams_server }}"
    user: admin
    password: "{{ ams_password }}"
    name: Nuits
    ranges:
      - {day: monday, start: "20:00", end: "23:59"}
      - {day: tuesday, start: "00:00", end: "05:59"}
      - {day: tuesday, start: "20:00", end: "23:59"}
      - {day: saturday, start: "00:00", end: "23:59"}
      - {day: sunday, start: "00:00", end: "23:59"}

- name: The schedule is no longer used
  veltria.tarnwick.tarnwick_schedule:
    server: "{{ ams_server }}"
    user: admin
    password: "{{ ams_password }}"
    name: Ancien planning
    state: absent
'''

RETURN = r'''
changed:
  description: True when the schedule was (or in check mode would be) created, changed or deleted.
  returned: always
  type: bool
plan:
  description: The import plan of a check-mode run.
  returned: check mode, state present
  type: list
  elements: dict
deleted:
  description: The C(id) and C(name) of the schedule deleted.
  returned: state absent, when the schedule existed
  type: dict
'''

from ansible_collections.veltria.tarnwick.plugins.module_utils.tarnwick import object_module

DAYS = ['sunday', 'monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday', 'holiday']


def build_item(params):
    return {'name': params['name'],
            'ranges': [{'day': r['day'], 'start': r['start'], 'end': r['end']} for r in params['ranges']]}


def main():
    object_module('schedules', 'schedules', dict(
        ranges=dict(type='list', elements='dict', options=dict(
            day=dict(type='str', required=True, choices=DAYS),
            start=dict(type='str', required=True),
            end=dict(type='str', required=True),
        )),
    ), build_item, required_if=[('state', 'present', ['ranges'])])


if __name__ == '__main__':
    main()
