#!/usr/bin/env bash
# Makes the S/MIME test certificates with the openssl command line in the folder given:
#   anchors/      the root CA and the CRL of the intermediate (the folder the tests trust)
#   root.pem, intermediate.pem, chain.pem (intermediate then root)
#   <name>.pem / <name>.key / <name>.p12 (password "secret", CA certificates inside) for each leaf
# Leaves (all issued by the intermediate unless said): alice (one address, signing and encryption),
# bob (same), two (two addresses), dnsfirst (a DNS name before the address), critical (a critical
# alternative name, a different subject address), expired, notyet, revoked (in the CRL), signonly,
# encryptonly, authority (CA flag set), ec (an EC key), serial8 and serial9 (self-signed, 8 and 9
# byte serials), negative (self-signed, negative 9-byte serial), nokeyusage.
# PKCS#12 variants of alice: alice-legacy.p12 (RC2/3DES), alice-empty.p12 (empty password),
# alice-nopass.p12 (no password, no MAC).
set -euo pipefail
out="${1:?folder}"
mkdir -p "$out/anchors" "$out/ca/newcerts"
cd "$out"

cat > ca.cnf <<'CNF'
[ ca ]
default_ca = intermediate
[ intermediate ]
dir = ./ca
database = $dir/index.txt
new_certs_dir = $dir/newcerts
serial = $dir/serial
crlnumber = $dir/crlnumber
certificate = ./intermediate.pem
private_key = ./intermediate.key
default_md = sha256
default_days = 3650
default_crl_days = 3650
policy = anything
unique_subject = no
copy_extensions = none
[ anything ]
commonName = supplied
emailAddress = optional
[ req ]
distinguished_name = dn
prompt = no
[ dn ]
CN = unused
[ root_ext ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ intermediate_ext ]
basicConstraints = critical, CA:TRUE, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ leaf ]
basicConstraints = CA:FALSE
keyUsage = digitalSignature, keyEncipherment
extendedKeyUsage = emailProtection
subjectAltName = $ENV::SAN
[ signonly ]
basicConstraints = CA:FALSE
keyUsage = digitalSignature, nonRepudiation
extendedKeyUsage = emailProtection
subjectAltName = $ENV::SAN
[ encryptonly ]
basicConstraints = CA:FALSE
keyUsage = keyEncipherment
extendedKeyUsage = emailProtection
subjectAltName = $ENV::SAN
[ critical ]
basicConstraints = CA:FALSE
keyUsage = digitalSignature, keyEncipherment
subjectAltName = critical, $ENV::SAN
[ authority ]
basicConstraints = critical, CA:TRUE
keyUsage = digitalSignature, keyEncipherment, keyCertSign
subjectAltName = $ENV::SAN
[ nokeyusage ]
basicConstraints = CA:FALSE
subjectAltName = $ENV::SAN
CNF
touch ca/index.txt
echo 1000 > ca/serial
echo 1000 > ca/crlnumber
export SAN="email:unused@example.com"

openssl req -x509 -new -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days 3650 -sha256 \
    -subj "/CN=Vesquor Test Root" -config ca.cnf -extensions root_ext 2>/dev/null
openssl req -new -newkey rsa:2048 -nodes -keyout intermediate.key -out intermediate.csr \
    -subj "/CN=Vesquor Test Intermediate" -config ca.cnf 2>/dev/null
openssl x509 -req -in intermediate.csr -CA root.pem -CAkey root.key -CAcreateserial -out intermediate.pem \
    -days 3650 -sha256 -extfile ca.cnf -extensions intermediate_ext 2>/dev/null
cat intermediate.pem root.pem > chain.pem
cp root.pem anchors/root.pem

# leaf <name> <section> <SAN> [subject] [extra ca options...]
leaf() {
    local name="$1" section="$2" san="$3" subject="${4:-/CN=$1}"
    shift 4 || shift $#
    openssl req -new -newkey rsa:2048 -nodes -keyout "$name.key" -out "$name.csr" -subj "$subject" \
        -config ca.cnf 2>/dev/null
    SAN="$san" openssl ca -batch -config ca.cnf -extensions "$section" -in "$name.csr" -out "$name.pem" \
        -notext "$@" 2>/dev/null
    openssl pkcs12 -export -inkey "$name.key" -in "$name.pem" -certfile chain.pem -passout pass:secret \
        -name "$name" -out "$name.p12"
}

leaf alice leaf "email:alice@example.com" "/CN=Alice Example/emailAddress=alice@example.com"
leaf bob leaf "email:bob@example.com" "/CN=Bob Example"
leaf two leaf "email:first@example.com, email:second@example.com" "/CN=Two Addresses"
leaf dnsfirst leaf "DNS:mail.example.com, email:dns@example.com" "/CN=DNS First"
leaf critical critical "email:critical@example.com" "/CN=Critical/emailAddress=subject@example.com"
leaf expired leaf "email:expired@example.com" "/CN=Expired" -startdate 20200101000000Z -enddate 20210101000000Z
leaf notyet leaf "email:notyet@example.com" "/CN=Not Yet" -startdate 20990101000000Z -enddate 20991231000000Z
leaf revoked leaf "email:revoked@example.com" "/CN=Revoked"
leaf signonly signonly "email:signonly@example.com" "/CN=Sign Only"
leaf encryptonly encryptonly "email:encryptonly@example.com" "/CN=Encrypt Only"
leaf authority authority "email:authority@example.com" "/CN=Authority"
leaf nokeyusage nokeyusage "email:nokeyusage@example.com" "/CN=No Key Usage"

# An EC signer.
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec.key -out ec.csr \
    -subj "/CN=Elliptic" -config ca.cnf 2>/dev/null
SAN="email:ec@example.com" openssl ca -batch -config ca.cnf -extensions leaf -in ec.csr -out ec.pem -notext 2>/dev/null
openssl pkcs12 -export -inkey ec.key -in ec.pem -certfile chain.pem -passout pass:secret -out ec.p12

openssl ca -config ca.cnf -revoke revoked.pem 2>/dev/null
openssl ca -config ca.cnf -gencrl -out anchors/intermediate.crl.pem 2>/dev/null

# Self-signed certificates with chosen serial numbers.
openssl req -x509 -new -newkey rsa:2048 -nodes -keyout serial8.key -out serial8.pem -days 30 \
    -subj "/CN=Serial Eight" -set_serial 0x0102030405060708 2>/dev/null
openssl req -x509 -new -newkey rsa:2048 -nodes -keyout serial9.key -out serial9.pem -days 30 \
    -subj "/CN=Serial Nine" -set_serial 0x0A0B0C0D0E0F101112 2>/dev/null
openssl req -x509 -new -newkey rsa:2048 -nodes -keyout negative.key -out negative.pem -days 30 \
    -subj "/CN=Negative" -set_serial -0x0A0B0C0D0E0F101112 2>/dev/null

# PKCS#12 variants.
openssl pkcs12 -export -legacy -inkey alice.key -in alice.pem -certfile chain.pem -passout pass:secret \
    -out alice-legacy.p12
openssl pkcs12 -export -inkey alice.key -in alice.pem -certfile chain.pem -passout pass: -out alice-empty.p12
openssl pkcs12 -export -inkey alice.key -in alice.pem -certfile chain.pem -keypbe NONE -certpbe NONE -nomac \
    -passout pass: -out alice-nopass.p12
openssl pkcs12 -export -in alice.pem -nokeys -passout pass:secret -out alice-nokey.p12
for name in alice ec; do openssl x509 -in "$name.pem" -outform DER -out "$name.der"; done
echo done > complete
