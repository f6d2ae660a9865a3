// SPDX-License-Identifier: Apache-2.0
#include "upload/curl_api.hpp"

#include <dlfcn.h>

#include <string>
#include <type_traits>

namespace upload {

base::Expected<CurlApi> loadCurlApi(const char* soname) {
  auto failed = [&] { return base::fail("-upload needs libcurl (" + std::string(soname) + "): " + dlerror()); };
  void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return failed();
  CurlApi api;
  bool found = true;
  auto bind = [&](auto& fn, const char* name) {
    void* sym = found ? dlsym(lib, name) : nullptr;
    found = sym != nullptr;
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(sym);
  };
  bind(api.globalInit, "curl_global_init");
  bind(api.easyInit, "curl_easy_init");
  bind(api.easyCleanup, "curl_easy_cleanup");
  bind(api.easySetopt, "curl_easy_setopt");
  bind(api.easyGetinfo, "curl_easy_getinfo");
  bind(api.easyPerform, "curl_easy_perform");
  bind(api.easyStrerror, "curl_easy_strerror");
  bind(api.slistAppend, "curl_slist_append");
  bind(api.slistFreeAll, "curl_slist_free_all");
  bind(api.url, "curl_url");
  bind(api.urlCleanup, "curl_url_cleanup");
  bind(api.urlSet, "curl_url_set");
  bind(api.urlGet, "curl_url_get");
  bind(api.urlStrerror, "curl_url_strerror");
  bind(api.free, "curl_free");
  if (!found) {
    auto error = failed();  // dlerror names the missing function
    dlclose(lib);
    return error;
  }
  return api;
}

const base::Expected<CurlApi>& curlApi() {
  static const base::Expected<CurlApi> api = loadCurlApi("libcurl.so.4");
  return api;
}

}  // namespace upload
