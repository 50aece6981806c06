# -*- coding: utf-8 -*-
# The connection options that every module of the collection shares.

from __future__ import absolute_import, division, print_function
__metaclass__ = type


class ModuleDocFragment(object):
    DOCUMENTATION = r'''
options:
  server:
    description:
      - The AMS as C(HOST) or C(HOST:PORT) (port 18084 by default).
      - Taken from the environment variable C(TARNWICK_SERVER) when not given.
    type: str
    required: true
  user:
    description:
      - The AMS user name.
      - Taken from the environment variable C(TARNWICK_USER) when not given.
    type: str
    required: true
  password:
    description:
      - The user's password. It reaches C(tarnwick-cli) through the environment of
        that process only, never its command line, and never appears in the task's result.
      - Taken from the environment variable C(TARNWICK_PASSWORD) when not given.
    type: str
    required: true
  timeout:
    description:
      - Seconds to wait for each answer of the AMS.
    type: int
    default: 30
  cli_path:
    description:
      - The C(tarnwick-cli) program to run; by default the one found in C(PATH).
    type: path
notes:
  - "The modules run C(tarnwick-cli) where the task runs. With one inventory host per AMS,
    run them on the control node (C(connection: local) or C(delegate_to: localhost))."
  - The group C(veltria.tarnwick.tarnwick) sets the connection options of every module
    at once with C(module_defaults).
requirements:
  - tarnwick-cli
'''
