# Commands that scripts/test.sh runs detached from itself (sourced, not run). They are no children of
# the script (bash would reap them whenever they end and count their CPU in the phase running then),
# so it cannot `wait` for them, and a process id of theirs says nothing once they end: an ended
# process can linger as a zombie of a parent that does not reap it (`kill -0` still succeeds), and
# its id can be given to another process. Their end is read from files instead: the command writes
# its exit status to a status file, and its session holds an exclusive lock (flock) on a lock file
# while it runs, which the kernel releases when the lock's holder ends, however it ends.

# Starts <command...> detached (a session of its own, input from /dev/null, output to <log>),
# holding <lock>; prints the session's id (its process group's, for stop_detached). Returns once
# the lock is held, or once <final status> (the last status file the command writes) is written.
start_detached() { # <lock> <final status> <log> <command...>
    local lock="$1" final="$2" log="$3" session waited=0
    shift 3
    # A session of an earlier run (killed without its exit trap) or of a second run in the same
    # clone may still hold the lock: this run's command would wait behind it, and that session's
    # status file would be read as this run's.
    if ! detached_ended "$lock"; then
        echo "commands of an earlier run still hold $lock (stop them or wait for them)" >&2
        return 1
    fi
    rm -f "$final"
    # From a command substitution's shell, which ends at once, so that it is no child of the caller;
    # that shell leads no process group, so setsid makes the session without forking. flock -o keeps
    # the lock in its own process only (the command and what it starts do not hold it) until the
    # command ends.
    session="$(setsid flock -o "$lock" "$@" > "$log" 2>&1 < /dev/null & echo $!)"
    while detached_ended "$lock" && [ ! -s "$final" ]; do
        if [ "$waited" -ge 300 ]; then # 30 s
            echo "the detached command did not start (no lock on $lock; $log)" >&2
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    echo "$session"
}

# Whether nothing holds <lock> (the detached command has ended, or never took it). A lock file
# that cannot be locked at all counts as ended, with a message, so that no wait spins on it.
detached_ended() { # <lock>
    local rc=0
    flock -n -E 75 "$1" true || rc=$?
    case "$rc" in
    0) return 0 ;;
    75) return 1 ;;
    *)
        echo "cannot lock $1 (flock: $rc)" >&2
        return 0
        ;;
    esac
}

# Waits for <status> to be written (polling every 2 s, for at most <limit> seconds) and returns
# the status it holds; fails with a message naming <what> when the command ended without writing it,
# wrote something that is not a status, or did not end in time.
wait_detached() { # <lock> <status> <what> <limit s>
    local lock="$1" status="$2" what="$3" limit="$4" start
    start="$(date +%s)"
    while [ ! -s "$status" ]; do
        if detached_ended "$lock"; then
            [ -s "$status" ] && break # written just before the end (the lock is released after)
            echo "$what ended without an exit status" >&2
            return 1
        fi
        if [ $(($(date +%s) - start)) -ge "$limit" ]; then
            echo "$what did not end within $limit s" >&2
            return 1
        fi
        sleep 2
    done
    local rc
    rc="$(cat "$status")"
    if ! [[ "$rc" =~ ^[0-9]+$ ]]; then
        echo "$what wrote no exit status to $status: $rc" >&2
        return 1
    fi
    return "$rc"
}

# Stops the detached session <session> started with <lock>, if it still runs (a session that ended
# may have given its id to another process).
stop_detached() { # <lock> <session>
    detached_ended "$1" || kill -- "-$2" 2> /dev/null || true
}
