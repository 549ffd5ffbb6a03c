/*
 * Makes a self-signed P-256 certificate in memory with OpenSSL and returns it with its key as PEM
 * text. Make fills in the fields, adds the extensions through AddExtension, signs, then prints
 * certificate and key into memory BIOs that ReadBio turns into strings. The result is filled only
 * at the end, so an early return leaves both texts empty.
 */
#include "tests/TestSupport/TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <memory>

namespace
{
std::string ReadBio(BIO* bio)
{
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, so the text is copied out before the BIO is
    // freed.
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

bool AddExtension(X509* certificate, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr)
        return false;
    // The certificate takes a copy, so the extension is freed here whether or not it was added.
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}
} // namespace

TestCertificate TestCertificate::Make(const std::string& subjectAltName)
{
    TestCertificate result;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), &X509_free);
    if (!key || !certificate)
        return result;
    X509* x = certificate.get();
    // The field counts from zero: 2 means version 3, the one that allows extensions.
    X509_set_version(x, 2);
    static std::atomic<long> serial{1};
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial.fetch_add(1));
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
    X509_set_pubkey(x, key.get());
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Corva test server"),
                               -1, -1, 0);
    X509_set_issuer_name(x, name);
    if (!AddExtension(x, NID_basic_constraints, "critical,CA:TRUE") ||
        !AddExtension(x, NID_key_usage, "critical,digitalSignature,keyCertSign") ||
        !AddExtension(x, NID_ext_key_usage, "serverAuth") ||
        !AddExtension(x, NID_subject_alt_name, subjectAltName.c_str()))
        return result;
    // The signature covers the fields set above, so a change made after this line would break it.
    if (X509_sign(x, key.get(), EVP_sha256()) == 0)
        return result;

    std::unique_ptr<BIO, decltype(&BIO_free)> certificateBio(BIO_new(BIO_s_mem()), &BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!certificateBio || !keyBio || PEM_write_bio_X509(certificateBio.get(), x) != 1 ||
        PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return result;
    result.certificatePEM = ReadBio(certificateBio.get());
    result.keyPEM = ReadBio(keyBio.get());
    return result;
}
