# -*- coding: utf-8 -*-
# What the modules share: the connection options, tarnwick-cli run with the
# password in its environment, its exit statuses turned into failures that
# say what happened, its JSON read back, and a bundle brought to an AMS with
# its plan and the before and after of each object.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os
import tempfile

from ansible.module_utils.basic import AnsibleModule, env_fallback

CONNECTION_ARGS = dict(
    server=dict(type='str', required=True, fallback=(env_fallback, ['TARNWICK_SERVER'])),
    user=dict(type='str', required=True, fallback=(env_fallback, ['TARNWICK_USER'])),
    password=dict(type='str', required=True, no_log=True, fallback=(env_fallback, ['TARNWICK_PASSWORD'])),
    timeout=dict(type='int', default=30),
    cli_path=dict(type='path'),
)

# The parts of a bundle, in the order an import applies them.
BUNDLE_PARTS = ('izoServers', 'ackStates', 'users', 'lists', 'schedules', 'rules')

# The plan's actions that send something.
SENDING_ACTIONS = ('create', 'change')

EXIT_REFUSED = 1
EXIT_OUTCOME_UNKNOWN = 5

# What each exit status of tarnwick-cli means.
EXIT_MEANINGS = {
    1: 'refused by the AMS',
    2: 'bad usage or input, nothing was sent',
    3: 'cannot connect or log on',
    4: 'no answer within the time-out',
    5: 'sent, but the outcome is unknown: the answer was lost and could not be settled;'
       ' read the site before trying again',
}


def cli_reason(stderr):
    """The CLI's message without its program-name prefix, blank lines dropped."""
    lines = []
    for line in (stderr or '').splitlines():
        line = line.strip()
        if line.startswith('tarnwick-cli:'):
            line = line[len('tarnwick-cli:'):].strip()
        if line:
            lines.append(line)
    return ' '.join(lines)


def failure_message(server, rc, stderr):
    meaning = EXIT_MEANINGS.get(rc, 'exit status %d' % rc)
    reason = cli_reason(stderr)
    return '%s: %s%s' % (server, meaning, ': ' + reason if reason else '')


def parse_json(text, what):
    """The JSON document tarnwick-cli printed, or ValueError naming the command."""
    try:
        return json.loads(text)
    except ValueError:
        shown = text.strip()[:200]
        raise ValueError('%s printed output that is not JSON: %r' % (what, shown))


def plan_of(doc):
    """The plan rows and the requests of `import --dry-run`.

    Two shapes are read: an array of plan rows (part, name, action, details),
    and the dry-run object {"dryRun": true, "requests": [...]} that may carry
    the rows as "plan" (an array, or an object with "items") or "items".
    Returns (rows, requests); requests is None when the output has none.
    """
    requests = None
    if isinstance(doc, list):
        rows = doc
    elif isinstance(doc, dict) and (doc.get('dryRun') is True or 'plan' in doc or 'items' in doc):
        rows = doc.get('plan', doc.get('items'))
        if isinstance(rows, dict):
            rows = rows.get('items')
        requests = doc.get('requests')
        if requests is not None and not isinstance(requests, list):
            raise ValueError('the dry run\'s "requests" is not an array')
        if rows is None:
            rows = []
        if rows == [] and requests is None:
            raise ValueError('the dry run holds neither a plan nor requests')
    else:
        raise ValueError('the dry run is neither a plan nor a dryRun object')
    if not isinstance(rows, list) or not all(isinstance(r, dict) for r in rows):
        raise ValueError('the plan is not an array of objects')
    return rows, requests


def plan_sends(rows, requests):
    """True when applying the plan would send anything."""
    if any(r.get('action') in SENDING_ACTIONS for r in rows):
        return True
    return bool(requests)


def bundle_of(part, item):
    return {'format': 'tarnwick-bundle', 'version': 1, part: [item]}


def _normalised(part, item):
    """An item as compared and shown in a diff: dates in order, and a date's
    description left out where it only repeats the date (as a missing one does)."""
    if part != 'lists' or not isinstance(item, dict) or not isinstance(item.get('dates'), list):
        return item
    item = dict(item)
    dates = []
    for d in item['dates']:
        if isinstance(d, dict) and d.get('description') == d.get('date'):
            d = dict((k, v) for k, v in d.items() if k != 'description')
        dates.append(d)
    item['dates'] = sorted(dates, key=lambda d: str(d.get('date')) if isinstance(d, dict) else str(d))
    return item


def item_text(part, item):
    if item is None:
        return ''
    return json.dumps(_normalised(part, item), indent=2, sort_keys=True, ensure_ascii=False) + '\n'


def find_item(bundle, part, name):
    """The item of that part and name (letter case ignored, as the AMS's tabs match), or None."""
    items = (bundle or {}).get(part) or []
    folded = name.casefold()
    for item in items:
        if isinstance(item, dict) and str(item.get('name', '')).casefold() == folded:
            return item
    return None


def diff_entries(before_bundle, wanted_bundle, rows):
    """One before/after pair per object that the plan creates or changes.

    Without plan rows (a dry run that only lists requests) every object that
    differs from the AMS's is shown.
    """
    entries = []
    named = [(r.get('part'), r.get('name')) for r in rows
             if r.get('action') in SENDING_ACTIONS and r.get('part') in BUNDLE_PARTS and isinstance(r.get('name'), str)]
    if not rows:
        named = [(part, item.get('name')) for part in BUNDLE_PARTS for item in wanted_bundle.get(part) or []
                 if isinstance(item, dict) and isinstance(item.get('name'), str)]
    for part, name in named:
        before = item_text(part, find_item(before_bundle, part, name))
        after = item_text(part, find_item(wanted_bundle, part, name))
        if before != after:
            entries.append({'before_header': '%s/%s (AMS)' % (part, name), 'after_header': '%s/%s (wanted)' % (part, name),
                            'before': before, 'after': after})
    return entries


class TarnwickCli(object):
    """tarnwick-cli for one AMS: the connection on its command line, the
    password in its environment only."""

    def __init__(self, module):
        self.module = module
        params = module.params
        if params['timeout'] < 1:
            module.fail_json(msg='timeout must be at least 1 second')
        if params['cli_path']:
            if not os.access(params['cli_path'], os.X_OK):
                module.fail_json(msg='%s is not an executable program' % params['cli_path'])
            self.program = params['cli_path']
        else:
            self.program = module.get_bin_path('tarnwick-cli', required=True)
        self.server = params['server']

    def run(self, words):
        p = self.module.params
        args = [self.program, '--server', p['server'], '--user', p['user'], '--timeout', str(p['timeout']),
                '--output', 'json'] + list(words)
        return self.module.run_command(args, environ_update={'TARNWICK_PASSWORD': p['password']})

    def fail(self, rc, stderr, reasons=(), **result):
        if rc == EXIT_OUTCOME_UNKNOWN:
            result['outcome_unknown'] = True
        msg = failure_message(self.server, rc, stderr)
        if reasons:
            msg += ' ' + ' '.join(reasons)
        self.module.fail_json(msg=msg, rc=rc, stderr=stderr, **result)

    def parse(self, out, words, **result):
        try:
            return parse_json(out, 'tarnwick-cli ' + ' '.join(words[:2]))
        except ValueError as e:
            self.module.fail_json(msg='%s: %s' % (self.server, e), **result)

    def read_json(self, words, accept=(0,)):
        rc, out, err = self.run(words)
        if rc not in accept:
            self.fail(rc, err)
        if rc != 0:
            # An accepted failure status counts only with the document it goes with.
            try:
                return parse_json(out, words[0])
            except ValueError:
                self.fail(rc, err)
        return self.parse(out, words)

    def export(self, parts):
        return self.read_json(['export', '--only', ','.join(parts)])


def _write_bundle(module, bundle):
    fd, path = tempfile.mkstemp(prefix='tarnwick-', suffix='.json', dir=module.tmpdir)
    with os.fdopen(fd, 'w') as f:
        json.dump(bundle, f, ensure_ascii=False, indent=2)
        f.write('\n')
    return path


def _names(rows, result):
    return [r.get('name') for r in rows if r.get('result') == result]


def apply_bundle(module, cli, bundle, path=None):
    """Brings the AMS to the bundle: in check mode its plan, otherwise the
    import. Returns the task's result; fails the task on a conflict, a
    refusal or an unknown outcome, saying what was applied."""
    parts = [p for p in BUNDLE_PARTS if p in bundle]
    before = cli.export(parts) if module._diff and parts else None
    own = path is None
    if own:
        path = _write_bundle(module, bundle)
    try:
        if module.check_mode:
            words = ['import', path, '--dry-run']
            rc, out, err = cli.run(words)
            if rc != 0:
                cli.fail(rc, err)
            try:
                rows, requests = plan_of(cli.parse(out, words))
            except ValueError as e:
                module.fail_json(msg='%s: %s' % (cli.server, e))
            result = dict(changed=plan_sends(rows, requests), plan=rows)
            if requests is not None:
                result['requests'] = requests
            conflicts = [r for r in rows if r.get('action') == 'conflict']
            if conflicts:
                module.fail_json(msg='%s: the plan has conflicts: %s' % (
                    cli.server, '; '.join('%s: %s' % (r.get('name'), r.get('details', '')) for r in conflicts)), **result)
        else:
            words = ['import', path]
            rc, out, err = cli.run(words)
            rows = []
            if out.strip():
                doc = cli.parse(out, words, rc=rc, stderr=err, changed=rc != 0)
                rows = [r for r in doc if isinstance(r, dict)] if isinstance(doc, list) else []
            applied = _names(rows, 'applied')
            result = dict(changed=bool(applied), results=rows, applied=applied)
            if rc != 0:
                result['refused'] = _names(rows, 'refused')
                result['not_sent'] = _names(rows, 'notSent')
                if rc == EXIT_OUTCOME_UNKNOWN:
                    result['changed'] = True
                # The AMS's reason is in the details of the item it refused.
                reasons = ['%s: %s' % (r.get('name'), r.get('details')) for r in rows
                           if r.get('result') == 'refused' and r.get('details')]
                cli.fail(rc, err, reasons, **result)
    finally:
        if own:
            os.unlink(path)
    if module._diff and before is not None:
        sending = [r for r in rows if r.get('result', 'applied') == 'applied']
        if module.check_mode or sending:
            result['diff'] = diff_entries(before, bundle, sending)
    return result


def object_module(part, command, options, build_item, required_if=None):
    """One object of a part (a list, a schedule, a rule) present or absent.

    Present: a bundle of that object alone is imported, so the object is
    created or changed and the others are left alone. Absent: the object is
    deleted by its id when the AMS has it.
    """
    parameters = dict(CONNECTION_ARGS)
    parameters.update(options)
    parameters['name'] = dict(type='str', required=True)
    parameters['state'] = dict(type='str', default='present', choices=['present', 'absent'])
    module = AnsibleModule(argument_spec=parameters, supports_check_mode=True, required_if=required_if or [])
    cli = TarnwickCli(module)
    name = module.params['name']
    if module.params['state'] == 'present':
        try:
            item = build_item(module.params)
        except ValueError as e:
            module.fail_json(msg=str(e))
        module.exit_json(**apply_bundle(module, cli, bundle_of(part, item)))

    summaries = cli.read_json([command, 'list'])
    if not isinstance(summaries, list):
        module.fail_json(msg='%s: tarnwick-cli %s list printed no array' % (cli.server, command))
    matches = [s for s in summaries if isinstance(s, dict) and str(s.get('name', '')).casefold() == name.casefold()]
    exact = [s for s in matches if s.get('name') == name]
    if len(matches) > 1 and len(exact) != 1:
        module.fail_json(msg='%s: several %s are named %s (letter case aside): %s' % (
            cli.server, command, name, ', '.join(str(s.get('name')) for s in matches)))
    if not matches:
        module.exit_json(changed=False)
    found = exact[0] if exact else matches[0]
    result = dict(changed=True, deleted={'id': found.get('id'), 'name': found.get('name')})
    if module._diff:
        before = find_item(cli.export([part]), part, str(found.get('name')))
        result['diff'] = {'before_header': '%s/%s (AMS)' % (part, found.get('name')), 'after_header': 'absent',
                          'before': item_text(part, before), 'after': ''}
    if not module.check_mode:
        rc, out, err = cli.run([command, 'delete', str(found.get('id'))])
        if rc != 0:
            result['changed'] = rc == EXIT_OUTCOME_UNKNOWN
            cli.fail(rc, err, **result)
    module.exit_json(**result)
