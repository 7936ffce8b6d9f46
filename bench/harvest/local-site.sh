# Sourced by the harvest benchmarks: starts kestrine-site from $bin on a free port
# with the gazetteer $data and the countries $country, and stops it on exit.
#   start_site DELAY_MS [MORE SITE OPTIONS]   sets $site to its address
site_pid=
stop_site() { if [ -n "$site_pid" ]; then kill "$site_pid" 2>/dev/null; wait "$site_pid" 2>/dev/null || true; fi; site_pid=; }
trap stop_site EXIT

start_site() {
    local delay=$1 log
    shift
    log=$(mktemp)
    "$bin/kestrine-site" --port 0 --data "$data" --countries "$country" --delay-ms "$delay" "$@" >"$log" 2>&1 &
    site_pid=$!
    site=
    for _ in $(seq 300); do
        site=$(grep -o 'listening on http://[0-9.:]*' "$log" | sed 's/listening on //') && [ -n "$site" ] && break
        sleep 0.1
    done
    [ -n "${site:-}" ] || { cat "$log" >&2; exit 1; }
}
