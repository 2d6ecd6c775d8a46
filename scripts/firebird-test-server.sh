# Sourced by ./test: starts the local Firebird server for the tests and
# exports FB_TEST_HOST, FB_TEST_PORT, FB_TEST_PASSWORD and FB_TEST_DATA_DIR.
#
# The SYSDBA password is FB_TEST_PASSWORD when given, else the one Debian's
# package keeps in its root-only file. When the server refuses that login,
# a new random one is set (server stopped, security database changed
# in-process) and the package's file is updated to match; any other failure
# stops the run. No password is printed or put on a command line.

FB_CONF_DIR=/etc/firebird/3.0
FB_PASSWORD_FILE=$FB_CONF_DIR/SYSDBA.password
FB_SECURITY_DB=/var/lib/firebird/3.0/system/security3.fdb
export FB_TEST_HOST=127.0.0.1
export FB_TEST_PORT=3050
export FB_TEST_DATA_DIR=/var/lib/firebird/3.0/data

fb_as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

fb_port_open() {
  (exec 3<>"/dev/tcp/$FB_TEST_HOST/$FB_TEST_PORT") 2>/dev/null
}

fb_start() {
  if fb_port_open; then return 0; fi
  echo "firebird: starting the server"
  fb_as_root /etc/init.d/firebird3.0 start >/dev/null
  for _ in $(seq 1 60); do
    fb_port_open && return 0
    sleep 0.5
  done
  echo "firebird: the server did not open port $FB_TEST_PORT" >&2
  return 1
}

fb_stop() {
  fb_as_root /etc/init.d/firebird3.0 stop >/dev/null || true
  for _ in $(seq 1 60); do
    fb_port_open || return 0
    sleep 0.5
  done
}

# Prints ok, login (the password is refused) or the server's other complaint,
# for the password in FB_TEST_PASSWORD.
fb_check_password() {
  local probe="$FB_TEST_HOST/$FB_TEST_PORT:$FB_TEST_DATA_DIR/password_probe_$$.fdb" out
  if out=$(echo "create database '$probe'; drop database;" |
    ISC_USER=SYSDBA ISC_PASSWORD=$FB_TEST_PASSWORD isql-fb -q 2>&1); then
    echo ok
  elif [[ $out == *"user name and password are not defined"* ]]; then
    echo login
  else
    echo "$out"
  fi
}

# Gives SYSDBA the password in FB_TEST_PASSWORD, and the package's file too.
fb_set_password() {
  local quoted=${FB_TEST_PASSWORD//\'/\'\'}
  echo "firebird: setting a new SYSDBA password for the test server"
  fb_stop
  echo "create or alter user SYSDBA password '$quoted' using plugin Srp; commit;" |
    fb_as_root su -s /bin/sh firebird -c "isql-fb -q -user SYSDBA $FB_SECURITY_DB" >/dev/null
  if fb_as_root test -f "$FB_PASSWORD_FILE"; then
    # Through standard input, so that the password is on no command line.
    local line content=
    while IFS= read -r line; do
      [[ $line == ISC_PASSWORD=* ]] && line="ISC_PASSWORD=\"$FB_TEST_PASSWORD\""
      content+="$line"$'\n'
    done < <(fb_as_root cat "$FB_PASSWORD_FILE")
    printf '%s' "$content" | fb_as_root tee "$FB_PASSWORD_FILE" >/dev/null
  fi
  fb_start
}

# The password: FB_TEST_PASSWORD from the environment, else the package's
# root-only file, else a new random one given to SYSDBA.
fb_prepare_test_server() {
  fb_start
  local given=${FB_TEST_PASSWORD:-}
  if [[ -z $given ]] && fb_as_root test -f "$FB_PASSWORD_FILE"; then
    FB_TEST_PASSWORD=$(fb_as_root sed -n 's/^ISC_PASSWORD=//p' "$FB_PASSWORD_FILE" | tr -d '"')
  fi
  local verdict=login
  [[ -n ${FB_TEST_PASSWORD:-} ]] && verdict=$(fb_check_password)
  if [[ $verdict == login ]]; then
    if [[ -n $given ]]; then
      echo "firebird: FB_TEST_PASSWORD does not log in as SYSDBA on $FB_TEST_HOST:$FB_TEST_PORT" >&2
      return 1
    fi
    FB_TEST_PASSWORD=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)
    fb_set_password
    verdict=$(fb_check_password)
  fi
  if [[ $verdict != ok ]]; then
    echo "firebird: the test server cannot create a database: $verdict" >&2
    [[ -n $given ]] || unset FB_TEST_PASSWORD
    return 1
  fi
  export FB_TEST_PASSWORD
  echo "firebird: server ready on $FB_TEST_HOST:$FB_TEST_PORT"
}
