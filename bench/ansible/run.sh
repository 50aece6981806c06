#!/usr/bin/env bash
# One unchanged bundle applied to 20 amsim sites: ansible-playbook with the
# collection's tarnwick_bundle and 10 forks, against tarnwick-cli import run
# one site after another, measured by hyperfine in one run.
#
#   bench/ansible/run.sh [BUILD_DIR]    (default build/dev; needs tarnwick-cli and amsim)
#   SITES=N FORKS=N RUNS=N WARMUP=N     (20, 10, 5 and 1)
#
# Every site starts from the same demo database and the bundle is exported
# from the first one, so each import plans, finds nothing to send and logs
# on nowhere: the time is that of reading each site and, for Ansible, its
# own start and one module run per site. hyperfine's table and the ratio are
# printed.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/dev}
cli=$build/Cli/tarnwick-cli
amsim=$build/AmsSim/amsim
sites=${SITES:-20}
forks=${FORKS:-10}
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

for tool in hyperfine ansible-playbook; do
    command -v $tool >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
[[ -x $cli && -x $amsim ]] || { echo "build $build first (tarnwick-cli and amsim)" >&2; exit 1; }

password=bench-password
servers=()
for i in $(seq 1 "$sites"); do
    "$amsim" --port 0 --db :memory: --password "$password" >"$work/amsim-$i.log" 2>&1 &
    pids+=($!)
done
for i in $(seq 1 "$sites"); do
    for _ in $(seq 1 600); do
        grep -q '^listening on' "$work/amsim-$i.log" && break
        sleep 0.1
    done
    port=$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/amsim-$i.log")
    [[ -n $port ]] || { echo "amsim $i did not start" >&2; exit 1; }
    servers+=("127.0.0.1:$port")
done

export TARNWICK_USER=admin TARNWICK_PASSWORD=$password LANG=C.UTF-8
"$cli" --server "${servers[0]}" export -o "$work/bundle.json"

# The collection on Ansible's path, an inventory of the sites, one task.
mkdir -p "$work/collections/ansible_collections/veltria"
ln -s "$root/ansible" "$work/collections/ansible_collections/veltria/tarnwick"
{
    echo "[sites]"
    for i in "${!servers[@]}"; do echo "site$i tarnwick_server=${servers[$i]}"; done
    echo "[sites:vars]"
    echo "ansible_connection=local"
    echo "ansible_python_interpreter={{ ansible_playbook_python }}"
} >"$work/inventory.ini"
cat >"$work/apply.yml" <<YAML
- hosts: sites
  gather_facts: false
  tasks:
    - veltria.tarnwick.tarnwick_bundle:
        server: "{{ tarnwick_server }}"
        user: admin
        cli_path: $cli
        src: $work/bundle.json
YAML
: >"$work/ansible.cfg"
export ANSIBLE_CONFIG=$work/ansible.cfg ANSIBLE_COLLECTIONS_PATH=$work/collections ANSIBLE_NOCOLOR=1 \
    ANSIBLE_LOCAL_TEMP=$work/tmp ANSIBLE_REMOTE_TEMP=$work/tmp ANSIBLE_RETRY_FILES_ENABLED=0
playbook="ansible-playbook -i $work/inventory.ini -f $forks $work/apply.yml"
cat >"$work/sequential.sh" <<SCRIPT
set -e
for s in ${servers[*]}; do "$cli" --server \$s --quiet import "$work/bundle.json"; done
SCRIPT

# Both must work, and the bundle must be unchanged everywhere, before timing.
$playbook >"$work/check.log" || { cat "$work/check.log"; exit 1; }
grep -Eq "changed=[1-9]|failed=[1-9]" "$work/check.log" && { cat "$work/check.log"; exit 1; }
bash "$work/sequential.sh"

hyperfine --warmup "${WARMUP:-1}" --runs "${RUNS:-5}" --export-json "$work/results.json" \
    --export-markdown "$work/results.md" \
    -n "ansible-playbook, $sites sites, $forks forks" "$playbook >/dev/null" \
    -n "tarnwick-cli import, $sites sites in turn" "bash $work/sequential.sh"
cat "$work/results.md"
echo
python3 - "$work/results.json" <<'PY'
import json, sys
ansible, cli = json.load(open(sys.argv[1]))["results"]
print(f"ansible {ansible['mean']:.2f} s  sequential cli {cli['mean']:.2f} s  "
      f"ratio ansible/cli {ansible['mean'] / cli['mean']:.2f}")
PY
