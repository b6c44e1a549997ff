# A one-node Slurm cluster in a scratch folder, for the workflow's cluster test: sourced, not run.
#
#   . slurm_cluster.sh; start_cluster FOLDER; ...; stop_cluster
#
# Every file of munged, slurmctld and slurmd (key, socket, configuration, state, spool, logs,
# pids, job completions) lives in FOLDER, and the daemons listen on ports that were free when
# the cluster started, so that nothing of the machine's own Slurm or munge (if any) is read or
# touched. munged wants its socket's folder and every folder above it searchable by all: FOLDER
# is made so, its parent must be. The daemons run in the foreground as children of the calling shell, which stops them
# by the process ids it started them with. Needs root: slurmd runs jobs as their users.
# After start_cluster, SLURM_CONF is exported, so sbatch, sinfo, srun and the others of the
# calling shell and its children talk to this cluster only.

cluster_pids=""

# Two TCP ports nobody listens on now (the kernel's choice), for slurmctld and slurmd.
free_ports() {
  /usr/bin/python3 -c '
import socket
held = [socket.socket() for _ in range(2)]
for s in held:
    s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in held))'
}

cluster_log_tail() {
  for log in "$cluster/munged.log" "$cluster/slurmctld.log" "$cluster/slurmd.log"; do
    [ -f "$log" ] && { echo "--- $log"; tail -15 "$log"; }
  done
}

# start_cluster FOLDER: returns 0 once the node is idle and `srun hostname` answers, else 1
# with the daemons' logs on standard output (what was started is stopped by stop_cluster).
start_cluster() {
  cluster=$1
  mkdir -p "$cluster/munge" "$cluster/state" "$cluster/spool" || return 1
  # munged wants its socket's folders searchable by all, and the key readable by root alone.
  chmod 711 "$cluster" "$cluster/munge"
  # The short name: what slurmctld and slurmd take for this host.
  node=$(hostname -s)
  cpus=$(nproc)
  # Slurm drains a node that has less memory than its configuration says; stay below it.
  memory=$(awk '/^MemTotal:/ { printf "%d", $2 / 1024 * 0.9 }' /proc/meminfo)
  set -- $(free_ports)
  ctld_port=$1
  slurmd_port=$2

  mungekey --create --keyfile="$cluster/munge/munge.key" 2>"$cluster/mungekey.err" ||
    { cat "$cluster/mungekey.err"; return 1; }
  chmod 600 "$cluster/munge/munge.key"
  munged --foreground --socket="$cluster/munge/munge.socket" --key-file="$cluster/munge/munge.key" \
    --log-file="$cluster/munged.log" --pid-file="$cluster/munge/munged.pid" \
    --seed-file="$cluster/munge/munged.seed" >"$cluster/munged.out" 2>&1 &
  cluster_pids="$!"

  # An empty plug-in stack: the machine's /etc/slurm/plugstack.conf is not ours to read.
  : >"$cluster/plugstack.conf"
  cat >"$cluster/slurm.conf" <<CONF
ClusterName=workflowtest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$cluster/munge/munge.socket
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/filetxt
JobCompLoc=$cluster/jobcomp.txt
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU_Memory
MpiDefault=none
ReturnToService=2
PlugStackConfig=$cluster/plugstack.conf
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool
SlurmctldPidFile=$cluster/slurmctld.pid
SlurmdPidFile=$cluster/slurmd.pid
SlurmctldLogFile=$cluster/slurmctld.log
SlurmdLogFile=$cluster/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=main Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
  SLURM_CONF=$cluster/slurm.conf
  export SLURM_CONF

  # munged makes its socket when it is ready to answer.
  tries=0
  until [ -S "$cluster/munge/munge.socket" ]; do
    tries=$((tries + 1))
    [ $tries -le 100 ] || { echo "munged did not start"; cluster_log_tail; return 1; }
    sleep 0.1
  done
  # -i: a fresh cluster, whatever the state folder holds.
  slurmctld -D -i -f "$cluster/slurm.conf" >"$cluster/slurmctld.out" 2>&1 &
  cluster_pids="$cluster_pids $!"
  slurmd -D -N "$node" -f "$cluster/slurm.conf" >"$cluster/slurmd.out" 2>&1 &
  cluster_pids="$cluster_pids $!"

  tries=0
  until [ "$(sinfo -h -n "$node" -o %T 2>/dev/null)" = idle ]; do
    tries=$((tries + 1))
    [ $tries -le 60 ] || { echo "the node is not idle: $(sinfo -h -o '%T %E' 2>&1)"; cluster_log_tail; return 1; }
    sleep 1
  done
  answer=$(timeout 60 srun -N 1 -n 1 hostname 2>&1)
  [ "$answer" = "$(hostname)" ] || { echo "srun hostname answered: $answer"; cluster_log_tail; return 1; }
}

# Cancels what is left of the cluster's jobs, then stops the daemons this shell started, by
# their process ids, and waits for them.
stop_cluster() {
  [ -n "$cluster_pids" ] || return 0
  [ -n "${SLURM_CONF:-}" ] && timeout 20 scancel --full --quiet --user=root 2>/dev/null
  for pid in $cluster_pids; do
    kill "$pid" 2>/dev/null
  done
  # A daemon that is still there after ten seconds is killed outright.
  tries=0
  for pid in $cluster_pids; do
    while kill -0 "$pid" 2>/dev/null && [ $tries -lt 100 ]; do
      tries=$((tries + 1))
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  cluster_pids=""
}
