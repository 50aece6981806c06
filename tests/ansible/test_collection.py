#!/usr/bin/env python3
# The Ansible collection: ansible-playbook over three amsim sites on
# 127.0.0.1 (first run changes each site, the second changes nothing, check
# mode sends nothing and shows the plan, --diff shows the changed fields, a
# refusing site and a site that is down fail only their host), the modules
# run alone against a stand-in tarnwick-cli for the statuses and outputs an
# amsim does not give (an unknown outcome, garbage, the dry run's shapes),
# and the packaging (ansible-doc, py_compile, ansible-galaxy build).
#
#   test_collection.py --cli TARNWICK_CLI --amsim AMSIM --collection DIR
import argparse
import json
import os
import py_compile
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest


def ansible_python():
    """The interpreter of ansible-playbook, whose library the modules import."""
    playbook = shutil.which('ansible-playbook')
    if not playbook:
        sys.exit('ansible-playbook not found: install ansible-core (scripts/deps)')
    with open(playbook) as f:
        first = f.readline()
    return first[2:].strip().split()[0] if first.startswith('#!') else sys.executable


try:
    import ansible  # noqa: F401
except ImportError:
    python = ansible_python()
    if os.path.realpath(python) == os.path.realpath(sys.executable):
        sys.exit('the python of ansible-playbook cannot import ansible')
    os.execv(python, [python] + sys.argv)

ARGS = None
PASSWORD = 'Flotte-7f3a-secret'
MODULES = ['tarnwick_bundle', 'tarnwick_list', 'tarnwick_schedule', 'tarnwick_rule', 'tarnwick_info']

PLAYBOOK = r'''
- hosts: all
  gather_facts: false
  module_defaults:
    group/veltria.tarnwick.tarnwick:
      server: "{{ tarnwick_server }}"
      user: admin
      password: "{{ tarnwick_password }}"
      cli_path: "{{ tarnwick_cli }}"
      timeout: 20
  tasks:
    - name: holiday list
      veltria.tarnwick.tarnwick_list:
        name: Fériés flotte
        dates: "{{ holidays }}"
    - name: night schedule
      veltria.tarnwick.tarnwick_schedule:
        name: Nuits flotte
        ranges:
          - {day: monday, start: "20:00", end: "23:59"}
          - {day: tuesday, start: "00:00", end: "05:59"}
          - {day: saturday, start: "00:00", end: "23:59"}
    - name: night rule
      veltria.tarnwick.tarnwick_rule:
        name: Nuits flotte accueil
        enabled: "{{ rule_enabled }}"
        time_spec: {type: schedule, zone: camera, schedule: Nuits flotte, holiday_list: Fériés flotte}
        cameras:
          - {server: Paris Siège, camera: Accueil}
    - name: bundle
      veltria.tarnwick.tarnwick_bundle:
        src: "{{ bundle_file }}"
    - name: rule gone
      veltria.tarnwick.tarnwick_rule: {name: "{{ rule_gone }}", state: absent}
      when: rule_gone is defined
    - name: rule gone again
      veltria.tarnwick.tarnwick_rule: {name: "{{ rule_gone }}", state: absent}
      when: rule_gone is defined and not ansible_check_mode
    - name: findings
      veltria.tarnwick.tarnwick_info:
        gather: [findings, lists]
      when: findings is defined
'''

BUNDLE = {'format': 'tarnwick-bundle', 'version': 1,
          'lists': [{'name': 'Inventaire flotte', 'kind': 'exception', 'dates': [{'date': '2031-03-03'}]}],
          'rules': [{'name': 'Inventaire flotte quais', 'state': 'enabled',
                     'timeSpec': {'type': 'exception', 'zone': 'ams', 'exceptionList': 'Inventaire flotte',
                                  'exceptionTimes': [{'start': '02:00', 'end': '04:00'}]},
                     'cameras': [{'server': 'Montréal Entrepôt', 'channel': 1}]}]}
HOLIDAYS = [{'date': '2031-01-01', 'description': "Jour de l'An"}, '2031-05-01']
CHANGED_HOLIDAYS = [{'date': '2031-01-01', 'description': 'Nouvel An'}, '2031-05-01', '2031-07-14']


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


class Site(object):
    """One amsim with an in-memory database on a port of its choosing."""

    def __init__(self, *options):
        self.process = subprocess.Popen([ARGS.amsim, '--port', '0', '--db', ':memory:', '--password', PASSWORD]
                                        + list(options), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        universal_newlines=True)
        line = self.process.stdout.readline()
        if not line.startswith('listening on 127.0.0.1:'):
            self.stop()
            raise RuntimeError('amsim did not start: %r' % line)
        self.server = line.split()[-1]

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()

    def cli(self, *words):
        run = subprocess.run([ARGS.cli, '--server', self.server, '--user', 'admin', '--output', 'json'] + list(words),
                             env=dict(os.environ, TARNWICK_PASSWORD=PASSWORD), stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, universal_newlines=True, timeout=120)
        if run.returncode != 0:
            raise AssertionError('tarnwick-cli %s: %s' % (' '.join(words), run.stderr))
        return json.loads(run.stdout)

    def list_dates(self, name):
        return {d['date']: d['description'] for d in self.cli('lists', 'show', name)['dates']}


class Workspace(object):
    """A folder with the collection on its path, an empty configuration and
    home, in which ansible-playbook runs."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix='tarnwick-ansible-')
        root = os.path.join(self.dir, 'collections', 'ansible_collections', 'veltria')
        os.makedirs(root)
        os.symlink(os.path.abspath(ARGS.collection), os.path.join(root, 'tarnwick'))
        self.collections = os.path.join(self.dir, 'collections')
        open(os.path.join(self.dir, 'ansible.cfg'), 'w').close()
        self.env = dict(os.environ, HOME=self.dir, ANSIBLE_CONFIG=os.path.join(self.dir, 'ansible.cfg'),
                        ANSIBLE_COLLECTIONS_PATH=self.collections, ANSIBLE_LOCAL_TEMP=os.path.join(self.dir, 'tmp'),
                        ANSIBLE_REMOTE_TEMP=os.path.join(self.dir, 'tmp'), ANSIBLE_NOCOLOR='1',
                        ANSIBLE_RETRY_FILES_ENABLED='0', ANSIBLE_PIPELINING='1', PYTHONDONTWRITEBYTECODE='1',
                        ANSIBLE_CALLBACK_PLUGINS=os.path.join(os.path.dirname(os.path.abspath(__file__)), 'callback_plugins'),
                        ANSIBLE_CALLBACKS_ENABLED='record', TARNWICK_TEST_REPORT=os.path.join(self.dir, 'report.json'),
                        LANG='C.UTF-8')
        self.env.pop('TARNWICK_PASSWORD', None)
        with open(os.path.join(self.dir, 'site.yml'), 'w') as f:
            f.write(PLAYBOOK)
        with open(os.path.join(self.dir, 'bundle.json'), 'w') as f:
            json.dump(BUNDLE, f, ensure_ascii=False)

    def playbook(self, hosts, extra, *options):
        """Runs the playbook; returns its JSON report and its whole output."""
        inventory = {'all': {'hosts': {name: {'tarnwick_server': server} for name, server in hosts.items()},
                             'vars': {'ansible_connection': 'local', 'tarnwick_cli': os.path.abspath(ARGS.cli),
                                      'tarnwick_password': PASSWORD,
                                      'ansible_python_interpreter': '{{ ansible_playbook_python }}'}}}
        with open(os.path.join(self.dir, 'inventory.json'), 'w') as f:
            json.dump(inventory, f)
        variables = dict({'holidays': HOLIDAYS, 'rule_enabled': True,
                          'bundle_file': os.path.join(self.dir, 'bundle.json')}, **extra)
        with open(os.path.join(self.dir, 'vars.json'), 'w') as f:
            json.dump(variables, f)
        run = subprocess.run(['ansible-playbook', '-i', 'inventory.json', '-e', '@vars.json', 'site.yml']
                             + list(options), cwd=self.dir, env=self.env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, universal_newlines=True, timeout=600)
        output = run.stdout + run.stderr
        try:
            with open(self.env['TARNWICK_TEST_REPORT']) as f:
                report = json.load(f)
            os.unlink(self.env['TARNWICK_TEST_REPORT'])
        except (OSError, ValueError):
            raise AssertionError('ansible-playbook wrote no report:\n' + output)
        return report, output

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def task_results(report, name):
    """host -> result of the task of that name."""
    return report['tasks'].get(name, {})


class PlaybookTest(unittest.TestCase):
    """Three sites through their life: applied, applied again, checked with
    a change, then the change applied next to a refusing site and a site
    that is down. The steps run in order on the same sites."""

    @classmethod
    def setUpClass(cls):
        cls.workspace = Workspace()
        cls.sites = {}
        cls.addClassCleanup(cls.workspace.remove)
        for name in ('paris', 'lyon', 'nantes'):
            cls.sites[name] = Site()
            cls.addClassCleanup(cls.sites[name].stop)

    def run_playbook(self, hosts, extra=None, *options):
        report, output = self.workspace.playbook(hosts, extra or {}, *options)
        self.assertNotIn(PASSWORD, output, 'the password reached the output')
        return report, output

    def hosts(self):
        return {name: site.server for name, site in self.sites.items()}

    def test_1_first_run_changes_each_site_and_second_none(self):
        report, output = self.run_playbook(self.hosts(), {'findings': True})
        for name, stats in report['stats'].items():
            self.assertEqual(stats['failures'], 0, output)
            self.assertEqual(stats['changed'], 4, name)  # list, schedule, rule, bundle
        for name, site in self.sites.items():
            self.assertEqual(site.list_dates('Fériés flotte'), {'2031-01-01': "Jour de l'An", '2031-05-01': '2031-05-01'})
            rules = {r['name']: r for r in site.cli('rules', 'list')}
            self.assertEqual(rules['Nuits flotte accueil']['schedule']['name'], 'Nuits flotte')
            self.assertIn('Inventaire flotte quais', rules)
        findings = task_results(report, 'findings')
        for result in findings.values():
            self.assertIn('Fériés flotte', [entry['name'] for entry in result['lists']])
            self.assertEqual(result['finding_counts']['error'],
                             sum(1 for f in result['findings'] if f['severity'] == 'error'))

        report, output = self.run_playbook(self.hosts())
        for name, stats in report['stats'].items():
            self.assertEqual((stats['changed'], stats['failures']), (0, 0), name + '\n' + output)

    def test_2_check_mode_shows_plan_and_diff_and_sends_nothing(self):
        report, output = self.run_playbook(self.hosts(), {'holidays': CHANGED_HOLIDAYS, 'rule_enabled': False,
                                                          'rule_gone': 'Inventaire flotte quais'},
                                           '--check', '--diff')
        self.assertRegex(output, r'(?m)^\+.*"Nouvel An"')  # the diff as the default output shows it
        for name in self.sites:
            self.assertEqual(report['stats'][name]['failures'], 0, output)
            listed = task_results(report, 'holiday list')[name]
            self.assertTrue(listed['changed'])
            self.assertEqual([(r['part'], r['name'], r['action']) for r in listed['plan']],
                             [('lists', 'Fériés flotte', 'change')])
            diff = listed['diff'][0]
            self.assertIn('"Jour de l\'An"', diff['before'])
            self.assertIn('"Nouvel An"', diff['after'])
            self.assertIn('2031-07-14', diff['after'])
            self.assertNotIn('2031-07-14', diff['before'])
            rule = task_results(report, 'night rule')[name]
            self.assertTrue(rule['changed'])
            self.assertIn('"enabled"', rule['diff'][0]['before'])
            self.assertIn('"disabled"', rule['diff'][0]['after'])
            self.assertFalse(task_results(report, 'night schedule')[name]['changed'])
            self.assertFalse(task_results(report, 'bundle')[name]['changed'])
            gone = task_results(report, 'rule gone')[name]
            self.assertTrue(gone['changed'])
            self.assertIn('Inventaire flotte quais', gone['diff']['before'])
        for site in self.sites.values():
            self.assertEqual(site.list_dates('Fériés flotte'), {'2031-01-01': "Jour de l'An", '2031-05-01': '2031-05-01'})
            rules = {r['name']: r for r in site.cli('rules', 'list')}
            self.assertEqual(rules['Nuits flotte accueil']['state'], 'enabled')
            self.assertIn('Inventaire flotte quais', rules)

    def test_3_refusing_site_and_site_down_fail_only_their_host(self):
        refusing = Site('--error', '/changeHolidayList.xml=500:41', '--error', '/createHolidayList.xml=500:41')
        self.addCleanup(refusing.stop)
        hosts = {'paris': self.sites['paris'].server, 'refusing': refusing.server,
                 'down': '127.0.0.1:%d' % free_port()}
        report, output = self.run_playbook(hosts, {'holidays': CHANGED_HOLIDAYS, 'rule_gone': 'Inventaire flotte quais'},
                                           '-v')
        stats = report['stats']
        self.assertEqual(stats['paris']['failures'], 0, output)
        self.assertEqual(stats['refusing']['failures'], 1, output)
        self.assertEqual(stats['down']['failures'], 1, output)
        self.assertEqual(self.sites['paris'].list_dates('Fériés flotte')['2031-01-01'], 'Nouvel An')
        gone = task_results(report, 'rule gone')['paris']
        self.assertEqual((gone['changed'], gone['deleted']['name']), (True, 'Inventaire flotte quais'))
        self.assertFalse(task_results(report, 'rule gone again')['paris']['changed'])
        listed = task_results(report, 'holiday list')
        self.assertTrue(listed['refusing']['failed'])
        self.assertIn('refused by the AMS', listed['refusing']['msg'])
        self.assertIn('fault injected for /createHolidayList.xml', listed['refusing']['msg'])
        self.assertEqual(listed['refusing']['applied'], [])
        self.assertEqual(listed['refusing']['refused'], ['Fériés flotte'])
        self.assertTrue(listed['down']['failed'])
        self.assertIn('cannot connect or log on', listed['down']['msg'])
        self.assertEqual(listed['down']['rc'], 3)


class ModuleTest(unittest.TestCase):
    """The modules run alone against a stand-in tarnwick-cli that answers
    with a given exit status and output, and records how it was called."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='tarnwick-module-')
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.fake = os.path.join(self.dir, 'tarnwick-cli')
        with open(self.fake, 'w') as f:
            f.write('#!/bin/sh\nd=$(dirname "$0")\nprintf "%s\\n" "$@" >"$d/argv"\n'
                    'printf "%s" "$TARNWICK_PASSWORD" >"$d/password"\n'
                    'cat "$d/out"; cat "$d/err" >&2; exit $(cat "$d/rc")\n')
        os.chmod(self.fake, 0o700)
        self.collections = os.path.join(self.dir, 'collections')
        os.makedirs(os.path.join(self.collections, 'ansible_collections', 'veltria'))
        os.symlink(os.path.abspath(ARGS.collection),
                   os.path.join(self.collections, 'ansible_collections', 'veltria', 'tarnwick'))

    def run_module(self, module, params, rc, out, err='', check=False):
        for name, text in (('rc', str(rc)), ('out', out), ('err', err)):
            with open(os.path.join(self.dir, name), 'w') as f:
                f.write(text)
        args = dict(params, server='127.0.0.1:1', user='admin', password=PASSWORD, cli_path=self.fake,
                    _ansible_check_mode=check, _ansible_tmpdir=self.dir, _ansible_remote_tmp=self.dir)
        with open(os.path.join(self.dir, 'args.json'), 'w') as f:
            json.dump({'ANSIBLE_MODULE_ARGS': args}, f)
        path = os.path.join(ARGS.collection, 'plugins', 'modules', module + '.py')
        env = dict(os.environ, PYTHONPATH=self.collections, PYTHONDONTWRITEBYTECODE='1')
        env.pop('TARNWICK_PASSWORD', None)
        run = subprocess.run([sys.executable, path, os.path.join(self.dir, 'args.json')], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True, timeout=120)
        self.assertNotIn(PASSWORD, run.stdout + run.stderr)
        with open(os.path.join(self.dir, 'argv')) as f:
            self.assertNotIn(PASSWORD, f.read(), 'the password is on the command line')
        with open(os.path.join(self.dir, 'password')) as f:
            self.assertEqual(f.read(), PASSWORD, 'the password is not in the environment')
        return json.loads(run.stdout)

    def test_cli_outcomes(self):
        bundle = {'content': {'format': 'tarnwick-bundle', 'version': 1, 'lists': []}}
        rows = [{'part': 'lists', 'name': 'A', 'action': 'create', 'result': 'applied', 'details': ''},
                {'part': 'lists', 'name': 'B', 'action': 'change', 'result': 'refused', 'details': 'Item still in use'},
                {'part': 'rules', 'name': 'C', 'action': 'create', 'result': 'notSent', 'details': ''}]
        plan = [{'part': 'lists', 'name': 'A', 'action': 'create', 'details': ''}]
        unchanged = [{'part': 'lists', 'name': 'A', 'action': 'unchanged', 'details': ''}]
        request = {'method': 'POST', 'page': '/createHolidayList.xml', 'body': '<x/>'}
        # (what, module, params, check mode, rc, stdout, stderr, expected members of the result;
        # "msg~": a text the message holds)
        cases = [
            ('answer lost', 'tarnwick_bundle', bundle, False, 5, '', 'tarnwick-cli: the answer to the change was lost\n',
             {'failed': True, 'changed': True, 'outcome_unknown': True, 'msg~': 'outcome is unknown'}),
            ('partial failure', 'tarnwick_bundle', bundle, False, 1, json.dumps(rows),
             'tarnwick-cli: refused\n\nReason given by the AMS server: Item still in use\n',
             {'failed': True, 'changed': True, 'applied': ['A'], 'refused': ['B'], 'not_sent': ['C'],
              'msg~': 'B: Item still in use'}),
            ('all applied', 'tarnwick_bundle', bundle, False, 0, json.dumps(rows[:1]), '',
             {'changed': True, 'applied': ['A']}),
            ('nothing to import', 'tarnwick_bundle', bundle, False, 0, '', 'Nothing to import.\n',
             {'changed': False, 'applied': []}),
            ('plan as rows', 'tarnwick_bundle', bundle, True, 0, json.dumps(plan), '', {'changed': True, 'plan': plan}),
            ('plan unchanged', 'tarnwick_bundle', bundle, True, 0, json.dumps(unchanged), '', {'changed': False}),
            ('documented dry run', 'tarnwick_bundle', bundle, True, 0,
             json.dumps({'dryRun': True, 'requests': [request]}), '', {'changed': True, 'requests': [request]}),
            ('documented dry run, nothing', 'tarnwick_bundle', bundle, True, 0,
             json.dumps({'dryRun': True, 'requests': []}), '', {'changed': False}),
            ('dry run with its plan', 'tarnwick_bundle', bundle, True, 0,
             json.dumps({'dryRun': True, 'requests': [], 'plan': unchanged}), '', {'changed': False, 'plan': unchanged}),
            ('conflict in the plan', 'tarnwick_bundle', bundle, True, 0,
             json.dumps([{'part': 'rules', 'name': 'R', 'action': 'conflict', 'details': 'no camera Quai 9'}]), '',
             {'failed': True}),
            ('dry run not JSON', 'tarnwick_bundle', bundle, True, 0, 'Part  Item\n', '', {'failed': True}),
            ('dry run of another shape', 'tarnwick_bundle', bundle, True, 0, '{"id": 3}', '', {'failed': True}),
            ('garbage read', 'tarnwick_info', {'gather': ['lists']}, False, 0, '<html>', '',
             {'failed': True, 'msg~': 'not JSON'}),
            ('checker error findings', 'tarnwick_info', {'gather': ['findings']}, False, 1,
             json.dumps([{'severity': 'error', 'code': 'schedule-empty', 'object': 'rule', 'id': 1, 'message': 'x'}]),
             '', {'changed': False, 'finding_counts': {'error': 1, 'warning': 0, 'info': 0}}),
            ('checker refused', 'tarnwick_info', {'gather': ['findings']}, False, 1, '', 'tarnwick-cli: refused\n',
             {'failed': True, 'rc': 1}),
            ('timed out', 'tarnwick_list', {'name': 'L', 'state': 'absent'}, False, 4, '', '', {'failed': True, 'rc': 4}),
        ]
        for what, module, params, check, rc, out, err, expected in cases:
            with self.subTest(what):
                result = self.run_module(module, params, rc, out, err, check)
                for key, value in expected.items():
                    if key == 'msg~':
                        self.assertIn(value, result['msg'])
                    else:
                        self.assertEqual(result.get(key), value, '%s: %s' % (key, result))
                if result.get('failed'):
                    self.assertTrue(result['msg'].startswith('127.0.0.1:1: '), result['msg'])


class PackagingTest(unittest.TestCase):
    def test_documentation_compiles_and_builds(self):
        workspace = Workspace()
        self.addCleanup(workspace.remove)
        plugins = os.path.join(ARGS.collection, 'plugins')
        for folder, _, files in os.walk(plugins):
            for name in files:
                if name.endswith('.py'):
                    py_compile.compile(os.path.join(folder, name), cfile=os.path.join(workspace.dir, name + 'c'),
                                       doraise=True)
        run = subprocess.run(['ansible-doc', '--json'] + ['veltria.tarnwick.' + m for m in MODULES],
                             cwd=workspace.dir, env=workspace.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             universal_newlines=True, timeout=300)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertNotIn('WARNING', run.stderr)
        docs = json.loads(run.stdout)
        for module in MODULES:
            doc = docs['veltria.tarnwick.' + module]['doc']
            self.assertTrue(doc['options']['password']['description'], module)
            self.assertTrue(docs['veltria.tarnwick.' + module]['examples'], module)
        run = subprocess.run(['ansible-galaxy', 'collection', 'build', '--output-path', workspace.dir,
                              os.path.abspath(ARGS.collection)], cwd=workspace.dir, env=workspace.env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True, timeout=300)
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertTrue(os.path.exists(os.path.join(workspace.dir, 'veltria-tarnwick-4.7.0.tar.gz')), run.stdout)


if __name__ == '__main__':
    parser = argparse.ArgumentParser()
    parser.add_argument('--cli', required=True)
    parser.add_argument('--amsim', required=True)
    parser.add_argument('--collection', required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
