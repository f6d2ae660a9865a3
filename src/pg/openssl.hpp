// SPDX-License-Identifier: Apache-2.0
#pragma once
// Owning handles for OpenSSL objects, and OpenSSL's error queue as text.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>

#include "base/deleter.hpp"

namespace pg::openssl {

using base::Deleter;

using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX_free>>;
using CtxPtr = std::unique_ptr<SSL_CTX, Deleter<SSL_CTX_free>>;
using SslPtr = std::unique_ptr<SSL, Deleter<SSL_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free_all>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using GeneralNamesPtr = std::unique_ptr<GENERAL_NAMES, Deleter<GENERAL_NAMES_free>>;
using MacPtr = std::unique_ptr<EVP_MAC, Deleter<EVP_MAC_free>>;
using MacCtxPtr = std::unique_ptr<EVP_MAC_CTX, Deleter<EVP_MAC_CTX_free>>;

// OPENSSL_free, which is a macro, as a function.
inline void freeBuffer(void* p) { OPENSSL_free(p); }

// Memory OpenSSL hands out to be released with OPENSSL_free.
template <class T>
using BufferPtr = std::unique_ptr<T, Deleter<freeBuffer>>;

// "tls: <reason>" for the oldest queued error (the one nearest the cause),
// "tls: <fallback>" when the queue is empty. Empties the queue.
std::string takeErrorText(const char* fallback);

}  // namespace pg::openssl
