# Sourced by scripts that start programs: `source scripts/scratch-children.sh NAME`
# makes a scratch folder $logs (/tmp/NAME_XXXXXX) and the list pids, to which
# the script adds every program it starts; on exit each of them gets SIGTERM
# and is waited for, and the folder goes.
logs=$(mktemp -d "/tmp/${1}_XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$logs"
}
trap cleanup EXIT
