# SPDX-License-Identifier: Apache-2.0
# TLS on the primary: a test CA, made afresh on every start, and a server
# certificate it signs for localhost and 127.0.0.1. Tests trust the CA through
# PGTEST_CA_FILE.

hook_configure() {
  local dir=$ROOT/tls
  mkdir -p "$dir"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 7 \
    -subj "/CN=brivane-ostrel test CA" -keyout "$dir/ca.key" -out "$dir/ca.crt" 2>/dev/null
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=localhost" \
    -keyout "$DATA/server.key" -out "$dir/server.csr" 2>/dev/null
  printf '%s\n' 'basicConstraints = critical, CA:FALSE' 'extendedKeyUsage = serverAuth' \
    'subjectAltName = DNS:localhost, IP:127.0.0.1' >"$dir/server.ext"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" -CAcreateserial \
    -days 7 -extfile "$dir/server.ext" -out "$DATA/server.crt" 2>/dev/null
  cp "$DATA/server.crt" "$dir/server.crt"
  chmod 600 "$DATA/server.key"
  cat >>"$DATA/postgresql.conf" <<CONF
ssl = on
ssl_cert_file = 'server.crt'
ssl_key_file = 'server.key'
CONF
  export_fact PGTEST_CA_FILE "$dir/ca.crt"
}
