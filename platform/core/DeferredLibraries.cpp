// The network and cryptography libraries, opened when first used instead of at start-up: loading
// and initialising them (with the libraries they pull in) cost more than a third of the time to the
// first window, while only an upgrade, a crash report's delivery or an encrypted workbook needs them.
// Each function below stands in for the library's own and calls it through dlsym.
#ifndef CURL_DISABLE_TYPECHECK
#define CURL_DISABLE_TYPECHECK
#endif
#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

#undef curl_easy_setopt
#undef curl_easy_getinfo

namespace {

// Two levels, so that a macro argument such as OPENSSL_VERSION_MAJOR is expanded before it is
// turned into a string.
#define QM_STRINGIFY2(x) #x
#define QM_STRINGIFY(x) QM_STRINGIFY2(x)

struct Library {
    const char* soname;
    std::once_flag once;
    void* handle = nullptr;
};

// Each Library starts unopened, with its once_flag constructed in place.
Library gCurl{"libcurl.so.4", {}, nullptr};
Library gSsl{"libssl.so." QM_STRINGIFY(OPENSSL_VERSION_MAJOR), {}, nullptr};
Library gCrypto{"libcrypto.so." QM_STRINGIFY(OPENSSL_VERSION_MAJOR), {}, nullptr};

// A library or function that is missing is an installation fault the program can't work around (it
// used to refuse to start): say which, and stop.
[[noreturn]] void Missing(const char* what, const char* detail) {
    // dlerror may return null, for instance on a later lookup after the failed dlopen's message
    // was already taken, hence the empty detail.
    std::fprintf(stderr, "缺少程序需要的系统库 %s：%s\n", what, detail ? detail : "");
    std::abort();
}

void* Resolve(Library& lib, const char* name) {
    // call_once makes a single dlopen attempt even with several threads calling at once. A failure
    // is not retried, so every later lookup in that library ends in Missing. RTLD_NOW reports
    // unresolved symbols when the library is opened rather than at some later call.
    std::call_once(lib.once, [&lib] { lib.handle = ::dlopen(lib.soname, RTLD_NOW | RTLD_GLOBAL); });
    if (!lib.handle) Missing(lib.soname, ::dlerror());
    void* f = ::dlsym(lib.handle, name);
    if (!f) Missing(lib.soname, name);
    return f;
}

template <class F>
F Real(Library& lib, const char* name) {
    return reinterpret_cast<F>(Resolve(lib, name));
}

} // namespace

// Each stand-in looks its function up once.
#define QM_CALL(lib, name, ...)                                                                                        \
    static const auto real = Real<decltype(&::name)>(lib, #name);                                                      \
    return real(__VA_ARGS__)

extern "C" {

// libcurl. Every option and information item takes one pointer-sized argument (a long, a
// curl_off_t, a pointer or a function pointer), passed on as such. (The enum before "..." is the
// header's own declaration; libcurl reads its arguments the same way.)
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif
CURLcode curl_global_init(long flags) { QM_CALL(gCurl, curl_global_init, flags); }
CURL* curl_easy_init(void) { QM_CALL(gCurl, curl_easy_init); }
void curl_easy_cleanup(CURL* curl) { QM_CALL(gCurl, curl_easy_cleanup, curl); }
CURLcode curl_easy_perform(CURL* curl) { QM_CALL(gCurl, curl_easy_perform, curl); }
const char* curl_easy_strerror(CURLcode code) { QM_CALL(gCurl, curl_easy_strerror, code); }
char* curl_easy_escape(CURL* handle, const char* string, int length) {
    QM_CALL(gCurl, curl_easy_escape, handle, string, length);
}
void curl_free(void* p) { QM_CALL(gCurl, curl_free, p); }
curl_slist* curl_slist_append(curl_slist* list, const char* data) { QM_CALL(gCurl, curl_slist_append, list, data); }
void curl_slist_free_all(curl_slist* list) { QM_CALL(gCurl, curl_slist_free_all, list); }
// Only the first variadic argument is read, as a void*, and the list is closed before the call.
// The real function, itself variadic, receives that value as its one extra argument.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    va_list ap;
    va_start(ap, option);
    void* value = va_arg(ap, void*);
    va_end(ap);
    QM_CALL(gCurl, curl_easy_setopt, curl, option, value);
}
// As in curl_easy_setopt, the single out-pointer is forwarded unchanged and libcurl writes the
// answer through it.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    va_list ap;
    va_start(ap, info);
    void* out = va_arg(ap, void*);
    va_end(ap);
    QM_CALL(gCurl, curl_easy_getinfo, curl, info, out);
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// libssl.
const SSL_METHOD* TLS_client_method(void) { QM_CALL(gSsl, TLS_client_method); }
SSL_CTX* SSL_CTX_new(const SSL_METHOD* method) { QM_CALL(gSsl, SSL_CTX_new, method); }
void SSL_CTX_free(SSL_CTX* ctx) { QM_CALL(gSsl, SSL_CTX_free, ctx); }
long SSL_CTX_ctrl(SSL_CTX* ctx, int cmd, long larg, void* parg) { QM_CALL(gSsl, SSL_CTX_ctrl, ctx, cmd, larg, parg); }
int SSL_CTX_load_verify_locations(SSL_CTX* ctx, const char* file, const char* path) {
    QM_CALL(gSsl, SSL_CTX_load_verify_locations, ctx, file, path);
}
int SSL_CTX_set_default_verify_paths(SSL_CTX* ctx) { QM_CALL(gSsl, SSL_CTX_set_default_verify_paths, ctx); }
void SSL_CTX_set_verify(SSL_CTX* ctx, int mode, SSL_verify_cb callback) {
    QM_CALL(gSsl, SSL_CTX_set_verify, ctx, mode, callback);
}
SSL* SSL_new(SSL_CTX* ctx) { QM_CALL(gSsl, SSL_new, ctx); }
void SSL_free(SSL* ssl) { QM_CALL(gSsl, SSL_free, ssl); }
// Likewise for the per-connection macros built on SSL_ctrl.
long SSL_ctrl(SSL* ssl, int cmd, long larg, void* parg) { QM_CALL(gSsl, SSL_ctrl, ssl, cmd, larg, parg); }
int SSL_set_fd(SSL* ssl, int fd) { QM_CALL(gSsl, SSL_set_fd, ssl, fd); }
int SSL_set1_host(SSL* ssl, const char* hostname) { QM_CALL(gSsl, SSL_set1_host, ssl, hostname); }
X509_VERIFY_PARAM* SSL_get0_param(SSL* ssl) { QM_CALL(gSsl, SSL_get0_param, ssl); }
int SSL_connect(SSL* ssl) { QM_CALL(gSsl, SSL_connect, ssl); }
int SSL_read(SSL* ssl, void* buf, int num) { QM_CALL(gSsl, SSL_read, ssl, buf, num); }
int SSL_write(SSL* ssl, const void* buf, int num) { QM_CALL(gSsl, SSL_write, ssl, buf, num); }
int SSL_get_error(const SSL* ssl, int ret) { QM_CALL(gSsl, SSL_get_error, ssl, ret); }
long SSL_get_verify_result(const SSL* ssl) { QM_CALL(gSsl, SSL_get_verify_result, ssl); }

// libcrypto.
void ERR_clear_error(void) { QM_CALL(gCrypto, ERR_clear_error); }
BIO* BIO_new_mem_buf(const void* buf, int len) { QM_CALL(gCrypto, BIO_new_mem_buf, buf, len); }
int BIO_free(BIO* bio) { QM_CALL(gCrypto, BIO_free, bio); }
EVP_PKEY* PEM_read_bio_PUBKEY(BIO* bio, EVP_PKEY** key, pem_password_cb* cb, void* u) {
    QM_CALL(gCrypto, PEM_read_bio_PUBKEY, bio, key, cb, u);
}
EVP_PKEY* EVP_PKEY_new_raw_public_key(int type, ENGINE* e, const unsigned char* pub, size_t len) {
    QM_CALL(gCrypto, EVP_PKEY_new_raw_public_key, type, e, pub, len);
}
int EVP_PKEY_get_id(const EVP_PKEY* key) { QM_CALL(gCrypto, EVP_PKEY_get_id, key); }
void EVP_PKEY_free(EVP_PKEY* key) { QM_CALL(gCrypto, EVP_PKEY_free, key); }
EVP_MD_CTX* EVP_MD_CTX_new(void) { QM_CALL(gCrypto, EVP_MD_CTX_new); }
void EVP_MD_CTX_free(EVP_MD_CTX* ctx) { QM_CALL(gCrypto, EVP_MD_CTX_free, ctx); }
// Each digest getter is its own symbol and so its own lookup on first use.
const EVP_MD* EVP_md5(void) { QM_CALL(gCrypto, EVP_md5); }
const EVP_MD* EVP_sha1(void) { QM_CALL(gCrypto, EVP_sha1); }
const EVP_MD* EVP_sha256(void) { QM_CALL(gCrypto, EVP_sha256); }
const EVP_MD* EVP_sha384(void) { QM_CALL(gCrypto, EVP_sha384); }
const EVP_MD* EVP_sha512(void) { QM_CALL(gCrypto, EVP_sha512); }
int EVP_DigestInit_ex(EVP_MD_CTX* ctx, const EVP_MD* type, ENGINE* impl) {
    QM_CALL(gCrypto, EVP_DigestInit_ex, ctx, type, impl);
}
int EVP_DigestUpdate(EVP_MD_CTX* ctx, const void* d, size_t cnt) { QM_CALL(gCrypto, EVP_DigestUpdate, ctx, d, cnt); }
int EVP_DigestFinal_ex(EVP_MD_CTX* ctx, unsigned char* md, unsigned int* s) {
    QM_CALL(gCrypto, EVP_DigestFinal_ex, ctx, md, s);
}
int EVP_Digest(const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type,
               ENGINE* impl) {
    QM_CALL(gCrypto, EVP_Digest, data, count, md, size, type, impl);
}
int EVP_DigestVerifyInit(EVP_MD_CTX* ctx, EVP_PKEY_CTX** pctx, const EVP_MD* type, ENGINE* e, EVP_PKEY* key) {
    QM_CALL(gCrypto, EVP_DigestVerifyInit, ctx, pctx, type, e, key);
}
int EVP_DigestVerify(EVP_MD_CTX* ctx, const unsigned char* sig, size_t siglen, const unsigned char* tbs,
                     size_t tbslen) {
    QM_CALL(gCrypto, EVP_DigestVerify, ctx, sig, siglen, tbs, tbslen);
}
int X509_VERIFY_PARAM_set1_ip_asc(X509_VERIFY_PARAM* param, const char* ip) {
    QM_CALL(gCrypto, X509_VERIFY_PARAM_set1_ip_asc, param, ip);
}
const char* X509_verify_cert_error_string(long n) { QM_CALL(gCrypto, X509_verify_cert_error_string, n); }

} // extern "C"
