#!/usr/bin/python
# -*- coding: utf-8 -*-
# One alarm suspension rule of an AMS, present with its timing and cameras,
# or absent.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
module: tarnwick_rule
short_description: One alarm suspension rule of an AMS
description:
  - Makes an alarm suspension rule suspend the cameras given at the times given, creating it when the AMS has
    none of that name (letter case aside), or deletes it. Schedules and lists are named, cameras by their Izo
    server's name and their own name or channel, as in a bundle; the rule wizard's checks apply.
  - Idempotent; check mode and C(--diff) are supported.
version_added: 4.7.0
author: Veltria
extends_documentation_fragment:
  - veltria.tarnwick.connection
options:
  name:
    description: The rule's name.
    type: str
    required: true
  enabled:
    description: Whether the rule acts.
    type: bool
    default: true
  time_spec:
    description: When the rule suspends alarms. Required when C(state=present).
    type: dict
    suboptions:
      type:
        description:
          - C(hours) (C(hours) from C(start)), C(timeRange) (C(start) to C(end)), C(schedule) (a weekly
            schedule, with an optional holiday list) or C(exception) (the times of day C(exception_times) on
            the dates of an exception list).
        type: str
        required: true
        choices: [hours, timeRange, schedule, exception]
      zone:
        description: The zone the times are read in.
        type: str
        required: true
        choices: [camera, ams, gmt]
      hours:
        description: The number of hours, for C(hours).
        type: int
      start:
        description: C(YYYY-MM-DDTHH:MM:SS) in the rule's zone, for C(hours) and C(timeRange).
        type: str
      end:
        description: C(YYYY-MM-DDTHH:MM:SS) in the rule's zone, for C(timeRange).
        type: str
      schedule:
        description: The weekly schedule's name, for C(schedule).
        type: str
      holiday_list:
        description: A holiday list's name, for C(schedule) (optional).
        type: str
      exception_list:
        description: An exception list's name, for C(exception).
        type: str
      exception_times:
        description: The periods of each date, for C(exception).
        type: list
        elements: dict
        suboptions:
          start:
            description: C(HH:MM).
            type: str
            required: true
          end:
            description: C(HH:MM).
            type: str
            required: true
  cameras:
    description: The cameras whose alarms are suspended. Required when C(state=present).
    type: list
    elements: dict
    suboptions:
      server:
        description: The Izo server's name.
        type: str
        required: true
      camera:
        description: The camera's name.
        type: str
      channel:
        description: The camera's channel.
        type: int
  state:
    description: Whether the rule exists.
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
- name: Alarms of the entrance suspended at night
  veltria.tarnwick.tarnwick_rule:
    server: "{{ ams_server }}"
    user: admin
    password: "{{ ams_password }}"
    name: Nuits entrée
    time_spec:
      type: schedule
      zone: camera
      schedule: Nuits
      holiday_list: Jours fériés
    cameras:
      - {server: Paris Siège, camera: Entrée principale}
'''

RETURN = r'''
changed:
  description: True when the rule was (or in check mode would be) created, changed or deleted.
  returned: always
  type: bool
plan:
  description: The import plan of a check-mode run.
  returned: check mode, state present
  type: list
  elements: dict
deleted:
  description: The C(id) and C(name) of the rule deleted.
  returned: state absent, when the rule existed
  type: dict
'''

from ansible_collections.veltria.tarnwick.plugins.module_utils.tarnwick import object_module

# Option names and the bundle's member names of a rule's timing.
TIME_MEMBERS = [('type', 'type'), ('zone', 'zone'), ('hours', 'hours'), ('start', 'start'), ('end', 'end'),
                ('schedule', 'schedule'), ('holiday_list', 'holidayList'), ('exception_list', 'exceptionList'),
                ('exception_times', 'exceptionTimes')]


def build_item(params):
    timing = params['time_spec']
    time_spec = dict((member, timing[option]) for option, member in TIME_MEMBERS if timing.get(option) is not None)
    cameras = [dict((k, v) for k, v in c.items() if v is not None) for c in params['cameras']]
    return {'name': params['name'], 'state': 'enabled' if params['enabled'] else 'disabled',
            'timeSpec': time_spec, 'cameras': cameras}


def main():
    period = dict(start=dict(type='str', required=True), end=dict(type='str', required=True))
    object_module('rules', 'rules', dict(
        enabled=dict(type='bool', default=True),
        time_spec=dict(type='dict', options=dict(
            type=dict(type='str', required=True, choices=['hours', 'timeRange', 'schedule', 'exception']),
            zone=dict(type='str', required=True, choices=['camera', 'ams', 'gmt']),
            hours=dict(type='int'),
            start=dict(type='str'),
            end=dict(type='str'),
            schedule=dict(type='str'),
            holiday_list=dict(type='str'),
            exception_list=dict(type='str'),
            exception_times=dict(type='list', elements='dict', options=period),
        )),
        cameras=dict(type='list', elements='dict', options=dict(
            server=dict(type='str', required=True),
            camera=dict(type='str'),
            channel=dict(type='int'),
        )),
    ), build_item, required_if=[('state', 'present', ['time_spec', 'cameras'])])


if __name__ == '__main__':
    main()
