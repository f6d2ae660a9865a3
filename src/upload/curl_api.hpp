// SPDX-License-Identifier: Apache-2.0
#pragma once
// The few libcurl functions the HTTP client calls, looked up when the first
// upload starts. The program does not link libcurl: loading it and the
// libraries it needs would cost every start, and only uploads use it.
#include <curl/curl.h>

#include "base/error.hpp"

namespace upload {

struct CurlApi {
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&curl_easy_setopt) easySetopt = nullptr;
  decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
  decltype(&curl_easy_perform) easyPerform = nullptr;
  decltype(&curl_easy_strerror) easyStrerror = nullptr;
  decltype(&curl_slist_append) slistAppend = nullptr;
  decltype(&curl_slist_free_all) slistFreeAll = nullptr;
  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_cleanup) urlCleanup = nullptr;
  decltype(&curl_url_set) urlSet = nullptr;
  decltype(&curl_url_get) urlGet = nullptr;
  decltype(&curl_url_strerror) urlStrerror = nullptr;
  decltype(&curl_free) free = nullptr;
};

// Opens the shared library soname and looks up every function; a library
// that is missing or lacks one fails with "-upload needs libcurl (SONAME): ...".
// What it opens stays loaded for the process.
base::Expected<CurlApi> loadCurlApi(const char* soname);

// libcurl.so.4, loaded by the first call; later calls give the same answer.
const base::Expected<CurlApi>& curlApi();

}  // namespace upload
