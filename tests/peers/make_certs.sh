#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# make_certs.sh DIR: a throwaway certificate authority for TLS test peers.
#   DIR/ca.pem             the authority's certificate (DIR/cadir holds it hashed, for SSL_CERT_DIR)
#   DIR/server.pem, .key   a server certificate it signed, for 127.0.0.1 only
#   DIR/other-ca.pem       an unrelated authority that trusts nothing here
set -euo pipefail
dir=$1
mkdir -p "$dir/cadir"
cd "$dir"
quiet() { "$@" 2>/dev/null; }

for ca in ca other-ca; do
  quiet openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$ca.key" -out "$ca.pem" -days 2 -subj "/CN=brivane-ostrel test $ca"
done
quiet openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout server.key -out server.csr -subj "/CN=127.0.0.1"
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' >server.ext
quiet openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
  -out server.pem -days 2 -extfile server.ext
cp ca.pem cadir/
openssl rehash cadir
