# SPDX-License-Identifier: Apache-2.0
# Login roles that must authenticate with a password over TCP, one per
# method. Every other role keeps trust access.

PW_PASSWORD='Ostrel pw-42 ü'   # non-ASCII on purpose: the client sends raw bytes

hook_configure() {
  hba_line "host all ostrel_pw_clear 127.0.0.1/32 password"
  hba_line "host all ostrel_pw_md5 127.0.0.1/32 md5"
  hba_line "host all ostrel_pw_scram 127.0.0.1/32 scram-sha-256"
}

hook_seed() {
  # 18 and later warn about every MD5 password they store.
  psql_super <<SQL
SET client_min_messages = error;
SET client_encoding = 'UTF8';
SET password_encryption = 'scram-sha-256';
CREATE ROLE ostrel_pw_clear LOGIN PASSWORD '$PW_PASSWORD';
CREATE ROLE ostrel_pw_scram LOGIN PASSWORD '$PW_PASSWORD';
SET password_encryption = 'md5';
CREATE ROLE ostrel_pw_md5 LOGIN PASSWORD '$PW_PASSWORD';
SQL
  export_fact PGTEST_PW_CLEAR_USER ostrel_pw_clear
  export_fact PGTEST_PW_MD5_USER ostrel_pw_md5
  export_fact PGTEST_PW_SCRAM_USER ostrel_pw_scram
  export_fact PGTEST_PW_PASSWORD "$PW_PASSWORD"
}
