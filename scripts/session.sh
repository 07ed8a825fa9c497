# Sourced: the environment that scripts/session.env lists, for a session whose private runtime
# directory is DIR.
#   session_environment DIR    sets the array session_env to its NAME=VALUE pairs
#   session_enter DIR          makes it this shell's whole exported environment
# shellcheck shell=bash

session_list=$(dirname "${BASH_SOURCE[0]}")/session.env

session_environment() {
    local dir=$1 line name
    session_env=()
    while IFS= read -r line || [[ -n "$line" ]]; do
        [[ -z "$line" || "$line" == \#* ]] && continue
        if [[ "$line" == *=* ]]; then
            session_env+=("${line//@SESSION/$dir}")
        else
            name=$line
            [[ -z "${!name+set}" ]] || session_env+=("$name=${!name}")
        fi
    done <"$session_list"
}

session_enter() {
    local name pair
    session_environment "$1"
    for name in $(compgen -e); do
        unset "$name" 2>/dev/null || true
    done
    for pair in "${session_env[@]}"; do
        export "${pair%%=*}=${pair#*=}"
    done
}
