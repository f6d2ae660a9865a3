# SPDX-License-Identifier: Apache-2.0
# TLS on the primary: a test CA, made afresh on every start, and a server
# certificate it signs for localhost and 127.0.0.1. Tests trust the CA through
# PGTEST_CA_FILE.
#
# Client certificates come from a CA of their own, made alongside: were the
# server to trust the CA of its own certificate, it would send that CA with
# its chain, and clients that trust another would fail for another reason.
# A role of its own gets in over TCP only with TLS and a certificate of that
# CA for its name ("cert" in pg_hba.conf; without TLS it is rejected). It has
# no database of its own: every run of the collector would visit one.
#   PGTEST_CERT_USER     the role
#   PGTEST_CLIENT_CERT   the certificate, its CN the role's name
#   PGTEST_CLIENT_KEY    its key, mode 0600

CERT_ROLE=ostrel_cert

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

  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 7 \
    -subj "/CN=brivane-ostrel test client CA" -keyout "$dir/client-ca.key" -out "$dir/client-ca.crt" 2>/dev/null
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=$CERT_ROLE" \
    -keyout "$dir/client.key" -out "$dir/client.csr" 2>/dev/null
  printf '%s\n' 'basicConstraints = critical, CA:FALSE' 'extendedKeyUsage = clientAuth' >"$dir/client.ext"
  openssl x509 -req -in "$dir/client.csr" -CA "$dir/client-ca.crt" -CAkey "$dir/client-ca.key" -CAcreateserial \
    -days 7 -extfile "$dir/client.ext" -out "$dir/client.crt" 2>/dev/null
  chmod 600 "$dir/client.key"
  # In the data directory, so that the standby's copy finds it too.
  cp "$dir/client-ca.crt" "$DATA/root.crt"

  cat >>"$DATA/postgresql.conf" <<CONF
ssl = on
ssl_cert_file = 'server.crt'
ssl_key_file = 'server.key'
ssl_ca_file = 'root.crt'
CONF
  hba_line "hostssl all $CERT_ROLE 127.0.0.1/32 cert"
  hba_line "host all $CERT_ROLE 127.0.0.1/32 reject"
  export_fact PGTEST_CA_FILE "$dir/ca.crt"
  export_fact PGTEST_CLIENT_CERT "$dir/client.crt"
  export_fact PGTEST_CLIENT_KEY "$dir/client.key"
}

hook_seed() {
  psql_super -c "create role $CERT_ROLE login" >/dev/null
  export_fact PGTEST_CERT_USER "$CERT_ROLE"
}
