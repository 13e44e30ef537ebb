// Signing and encrypting a 10 MB message, then decrypting and verifying it, through the S/MIME
// engine, beside the same CMS calls made directly on libcrypto in the same run.
//
// Reported, not asserted: the time of each path and their ratio (the aim is the engine within 1.2
// times the direct calls). The certificate is made in memory at start and trusted through the
// anchors folder setting.
#include "BenchmarkSupport.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
#include "platform/foundation/UserDefaults.h"
#include "smime/SMIMECertsHandler.h"
#include "smime/SMimeEngine.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <string>

namespace {

// Times one sign, encrypt, decrypt and verify round trip in two ways: through SMimeEngine objects
// and through direct CMS calls with the same key and certificate. The identity and the message are
// function-local statics built on first use, so both benchmarks work on the same input. main must
// store the certificate in the anchors folder and set the folder's path before the benchmarks run.
// It then finds the two times by benchmark name and prints their ratio.
const QString kAddress = QStringLiteral("bench@example.com");

// One key pair in the forms the two paths take: OpenSSL objects for the direct calls, PKCS#12 for
// the engine's signer, and DER for its encrypter and the anchor file.
struct Identity {
    ossl::X509Ptr certificate;
    ossl::KeyPtr key;
    QByteArray pkcs12;
    QByteArray der;
};

void addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    // X509_add_ext stores a copy, so the extension made here still has to be freed.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A self-signed RSA certificate for the address, allowed to sign and encrypt mail.
Identity makeIdentity() {
    Identity identity;
    identity.key.reset(EVP_RSA_gen(2048));
    identity.certificate.reset(X509_new());
    X509* certificate = identity.certificate.get();
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Valid from an hour ago until a day from now, so the certificate is already in force when the
    // run starts.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Bench"), -1,
                               -1, 0);
    X509_set_issuer_name(certificate, name);
    X509_set_pubkey(certificate, identity.key.get());
    addExtension(certificate, NID_subject_alt_name, "email:bench@example.com");
    addExtension(certificate, NID_key_usage, "digitalSignature, keyEncipherment, keyCertSign");
    addExtension(certificate, NID_ext_key_usage, "emailProtection");
    // The signature covers the names, key and extensions, so signing follows every change to them.
    X509_sign(certificate, identity.key.get(), EVP_sha256());
    PKCS12* container =
        PKCS12_create("bench", "bench", identity.key.get(), certificate, nullptr, 0, 0, 0, 0, 0);
    unsigned char* bytes = nullptr;
    // Given a null pointer, i2d_PKCS12 allocates the buffer itself; it is copied into the
    // QByteArray and then released with OPENSSL_free.
    const int length = i2d_PKCS12(container, &bytes);
    identity.pkcs12 = QByteArray(reinterpret_cast<const char*>(bytes), length);
    OPENSSL_free(bytes);
    PKCS12_free(container);
    identity.der = SMimeUtils::dataFromX509Cert(certificate);
    return identity;
}

Identity& identity() {
    static Identity made = makeIdentity();
    return made;
}

// The 7,000,000 payload bytes become 9,333,336 base64 characters in 122,808 lines; with a CRLF on
// each line and 77 bytes of headers the message is 9,579,029 bytes.
QByteArray& message() {
    static QByteArray text = [] {
        QByteArray body =
            "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        QByteArray payload(7 * 1000 * 1000, Qt::Uninitialized);
        // The bytes depend only on the index, so every run signs and encrypts the same content.
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<char>((i * 2654435761u) >> 11);
        const QByteArray encoded = payload.toBase64();
        for (qsizetype i = 0; i < encoded.size(); i += 76)
            body += encoded.mid(i, 76) + "\r\n";
        return body;
    }();
    return text;
}

void BM_Engine(benchmark::State& state) {
    // The engines are made before the loop, so their setup is not timed. The signer holds the
    // private key and therefore also decrypts; the password must match the one given to
    // PKCS12_create.
    const auto signer = SMimeEngine::withSoftwareKeys(identity().pkcs12, QStringLiteral("bench"));
    const auto encrypter = SMimeEngine::withPublicKeysFromPKI({identity().der}, QByteArray(), QString());
    const auto verifier = SMimeEngine::withKeyChainAccessOnly();
    for (auto _ : state) {
        auto signedText = signer->signData(message(), kAddress, false, 1, false, 0);
        auto encrypted = encrypter->encryptData(signedText.value(), true);
        const SMimeReadResult decrypted = signer->decryptMessage(encrypted.value(), kAddress);
        const SMimeReadResult verified = verifier->verifySMIME(*decrypted.data, kAddress, false);
        if (!verified.succeeded || verified.data->size() != message().size())
            state.SkipWithError("round trip failed");
        benchmark::DoNotOptimize(verified.data->size());
    }
    // Counts the message once per round trip, although four operations pass over it.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * message().size());
}

// For a CMS_STREAM structure the input is read, and hashed or encrypted, during this write. The
// caller must therefore pass the BIO and the streaming flag the structure was created with, the
// BIO still unread.
QByteArray writeCms(CMS_ContentInfo* cms, BIO* input, int flags) {
    ossl::BioPtr out(BIO_new(BIO_s_mem()));
    SMIME_write_CMS(out.get(), cms, input, flags);
    return ossl::bioContents(out.get());
}

void BM_DirectCms(benchmark::State& state) {
    X509* certificate = identity().certificate.get();
    EVP_PKEY* key = identity().key.get();
    for (auto _ : state) {
        // Sign (detached, streamed), as the engine does.
        const int signFlags = CMS_TEXT | CMS_DETACHED | CMS_BINARY | CMS_STREAM;
        ossl::BioPtr input = ossl::readOnlyBio(message());
        // CMS_PARTIAL leaves the structure open so that the signer can be added next with SHA-384
        // as its digest. CMS_BINARY turns off line-ending translation, which keeps the content's
        // length comparable with the message at the end.
        ossl::CmsPtr signedCms(CMS_sign(nullptr, nullptr, nullptr, input.get(), signFlags | CMS_PARTIAL));
        CMS_add1_signer(signedCms.get(), certificate, key, EVP_sha384(), signFlags);
        const QByteArray signedText = writeCms(signedCms.get(), input.get(), signFlags);
        // Encrypt.
        ossl::CertStackPtr recipients(sk_X509_new_null());
        // Pushing takes no reference, so the count is raised for the stack's entry; the
        // certificate itself is shared by all iterations.
        X509_up_ref(certificate);
        sk_X509_push(recipients.get(), certificate);
        ossl::BioPtr signedInput = ossl::readOnlyBio(signedText);
        ossl::CmsPtr envelope(
            CMS_encrypt(recipients.get(), signedInput.get(), EVP_aes_128_cbc(), CMS_STREAM));
        const QByteArray encrypted = writeCms(envelope.get(), signedInput.get(), CMS_STREAM);
        // Decrypt.
        ossl::BioPtr encryptedInput = ossl::readOnlyBio(encrypted);
        ossl::CmsPtr readEnvelope(SMIME_read_CMS(encryptedInput.get(), nullptr));
        ossl::BioPtr plain(BIO_new(BIO_s_mem()));
        // The certificate selects the matching recipient entry in the envelope, and the key then
        // unwraps its content key.
        CMS_decrypt(readEnvelope.get(), key, certificate, nullptr, plain.get(), 0);
        const QByteArray decrypted = ossl::bioContents(plain.get());
        // Verify.
        ossl::BioPtr decryptedInput = ossl::readOnlyBio(decrypted);
        // Set by SMIME_read_CMS when the signed text is multipart, with the content apart from the
        // signature. The caller owns that BIO, hence detachedOwner.
        BIO* detached = nullptr;
        ossl::CmsPtr readSigned(SMIME_read_CMS(decryptedInput.get(), &detached));
        ossl::BioPtr detachedOwner(detached);
        ossl::BioPtr content(BIO_new(BIO_s_mem()));
        // The flag skips the certificate chain check, so no trust store is passed; the signature
        // and the content digest are still checked, with the signer's certificate taken from the
        // message.
        const int verified = CMS_verify(readSigned.get(), nullptr, nullptr, detached, content.get(),
                                        CMS_NO_SIGNER_CERT_VERIFY);
        if (verified != 1 || ossl::bioContents(content.get()).size() != message().size())
            state.SkipWithError("direct round trip failed");
        // Empties the thread's OpenSSL error queue so that entries from one round do not pile up
        // into the next.
        ERR_clear_error();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * message().size());
}

// The minimum time becomes part of the reported name, as in "BM_Engine/min_time:2.000"; changing
// it here means changing the lookups in main, or the ratio is not printed.
BENCHMARK(BM_Engine)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DirectCms)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchsupport::ApplicationEnvironment environment(argc, argv);
    // The bench certificate is its own anchor.
    QTemporaryDir anchors;
    {
        // The inner block closes the file, which flushes the certificate to the folder before
        // anything reads it.
        QFile file(anchors.filePath(QStringLiteral("bench.der")));
        file.open(QIODevice::WriteOnly);
        file.write(identity().der);
    }
    // The folder is deleted when `anchors` goes out of scope, so it has to live in main until the
    // benchmarks have finished.
    fnd::UserDefaults::standardUserDefaults().setObjectForKey(anchors.path(), kSMimeTrustAnchorsFolderKey);
    // Builds the message now, so that its cost does not fall into the first benchmark's timed
    // loop.
    message();

    auto perIteration = benchsupport::runBenchmarks(argc, argv);
    const double engine = perIteration["BM_Engine/min_time:2.000"];
    const double direct = perIteration["BM_DirectCms/min_time:2.000"];
    if (engine > 0 && direct > 0)
        std::printf(
            "\nSign, encrypt, decrypt and verify %.1f MB: engine %.1f ms, direct CMS %.1f ms, ratio %.2f "
            "(aim: at most 1.20)\n",
            message().size() / 1e6, engine, direct, engine / direct);
    return 0;
}
