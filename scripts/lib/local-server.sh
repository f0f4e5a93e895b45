# Shared by scripts/demo and scripts/soak (sourced, not run): the local game server as a program
# and a settings file that points the program at it.

# start_gamesim LOG BINARY ARGS...: starts gamesim in the background with its output in LOG and
# waits until it listens. Sets gamesim_pid, gamesim_url ("http://127.0.0.1:N/") and, when ARGS ask
# for a control port, gamesim_control_port.
start_gamesim() {
    local log="$1" binary="$2"
    shift 2
    "$binary" "$@" >"$log" 2>&1 &
    gamesim_pid=$!
    gamesim_url=""
    gamesim_control_port=""
    for _ in $(seq 1 100); do
        gamesim_url=$(sed -n 's/^Listening on \(http[^ ]*\).*/\1/p' "$log" | head -n 1)
        gamesim_control_port=$(sed -n 's|^Control on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$log" | head -n 1)
        [ -n "$gamesim_url" ] && break
        kill -0 "$gamesim_pid" 2>/dev/null || { cat "$log" >&2; return 1; }
        sleep 0.1
    done
    [ -n "$gamesim_url" ] || { echo "the local game server did not start" >&2; return 1; }
}

# write_settings FILE URL ACCOUNT: the program's settings file for the server at URL and the
# login and password of the account file. The file is Windows-1251 with CR LF line ends; the
# program protects the password at its first save.
write_settings() {
    local file="$1" url="$2" account="$3" hostport login password
    hostport="${url#http://}"
    hostport="${hostport%/}"
    login=$(sed -n 's/^ *"login": *"\([^"]*\)".*/\1/p' "$account" | head -n 1)
    password=$(sed -n 's/^ *"password": *"\([^"]*\)".*/\1/p' "$account" | head -n 1)
    printf 'ServerName="%s"\r\nUserName="%s"\r\nUserPassword="%s"\r\nProxyUse="False"\r\nProxyAdress=""\r\nProxyPort=""\r\nProxyUser=""\r\nProxyPassword=""\r\nBonusRim="True"\r\n' \
        "$hostport" "$login" "$password" | iconv -f UTF-8 -t CP1251 >"$file"
}
