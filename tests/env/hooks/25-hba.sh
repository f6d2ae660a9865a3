# SPDX-License-Identifier: Apache-2.0
# pg_hba.conf lines for the inspector's hba rule to judge, for a database
# that does not exist and addresses the tests never connect from: a password
# over a network, and a line that the one before it takes every connection of.
hook_configure() {
  hba_line "host ostrel_hba_probe all 10.255.0.0/16 password"
  hba_line "host ostrel_hba_probe all 10.255.1.0/24 scram-sha-256"
}
