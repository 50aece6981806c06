# A callback for the tests: every task's result per host and the play recap,
# written as JSON to the file named by TARNWICK_TEST_REPORT, next to the
# default output (ansible-core has no JSON stdout callback of its own).

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os

from ansible.parsing.ajson import AnsibleJSONEncoder
from ansible.plugins.callback import CallbackBase


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = 'aggregate'
    CALLBACK_NAME = 'record'
    CALLBACK_NEEDS_ENABLED = True

    def __init__(self):
        super(CallbackModule, self).__init__()
        self.tasks = {}

    def _record(self, result, failed=False):
        entry = dict(result._result)
        if failed:
            entry['failed'] = True
        self.tasks.setdefault(result._task.get_name(), {})[result._host.get_name()] = entry

    def v2_runner_on_ok(self, result):
        self._record(result)

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._record(result, failed=True)

    def v2_runner_on_unreachable(self, result):
        self._record(result, failed=True)

    def v2_playbook_on_stats(self, stats):
        report = {'tasks': self.tasks, 'stats': dict((h, stats.summarize(h)) for h in stats.processed)}
        with open(os.environ['TARNWICK_TEST_REPORT'], 'w') as f:
            json.dump(report, f, cls=AnsibleJSONEncoder)
